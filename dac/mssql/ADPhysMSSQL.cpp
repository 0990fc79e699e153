#include "ADPhysMSSQL.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <charconv>
#include <vector>

#include "ADError.h"
#include "ADParamMarkers.h"
#include "ADPhysBase.h"
#include "OdbcClient.h"

namespace {

bool IsYes(const UnicodeString& v) {
  return SameTextAZ(v, u"yes") || SameTextAZ(v, u"true") || v == u"1" || SameTextAZ(v, u"on");
}
bool IsNo(const UnicodeString& v) {
  return SameTextAZ(v, u"no") || SameTextAZ(v, u"false") || v == u"0" || SameTextAZ(v, u"off");
}

std::vector<SQLWCHAR> Wide(const UnicodeString& s) {
  std::vector<SQLWCHAR> w(s.begin(), s.end());
  w.push_back(0);
  return w;
}

}  // namespace

UnicodeString MSSQLConnectionString(const TADConnectionDefParams& aParams, const UnicodeString& aDriver) {
  const bool freeTds = SameTextAZ(aDriver, u"FreeTDS");
  odbc::Attributes attrs;
  const auto add = [&](const char16_t* key, const char16_t* attr) {
    if (aParams.HasValue(key)) attrs.emplace_back(attr, aParams.Value(key));
  };
  add(kADServer, u"SERVER");
  add(kADDatabase, u"DATABASE");
  if (aParams.HasValue(u"OSAuthent") && IsYes(aParams.Value(u"OSAuthent"))) {
    attrs.emplace_back(u"Trusted_Connection", u"Yes");
  } else {
    add(kADUserName, u"UID");
    add(kADPassword, u"PWD");
  }
  add(u"MARS", u"MARS_Connection");
  add(u"Workstation", u"WSID");
  add(u"Language", u"Language");
  add(u"Address", u"Address");
  add(u"Network", u"Network");
  if (aParams.HasValue(u"Encrypt")) {
    const UnicodeString v = aParams.Value(u"Encrypt");
    // FreeTDS ignores "Encrypt": it names the setting differently.
    if (freeTds)
      attrs.emplace_back(u"Encryption", IsYes(v) ? u"require" : IsNo(v) ? u"off" : v);
    else
      attrs.emplace_back(u"Encrypt", v);
  }
  add(u"ApplicationName", u"APP");
  if (aParams.HasValue(u"ODBCAdvanced"))
    for (auto& pair : odbc::SplitAttributes(aParams.Value(u"ODBCAdvanced"))) attrs.push_back(std::move(pair));

  // The driver's name always in braces, as the ODBC documents write it.
  UnicodeString driver = odbc::QuoteValue(aDriver);
  if (!driver.starts_with(u'{')) driver = u"{" + driver + u"}";
  UnicodeString out = u"DRIVER=" + driver;
  if (!attrs.empty()) out += u";" + odbc::JoinAttributes(attrs);
  return out;
}

namespace {

class TMSSQLConnection;

class TMSSQLCommand final : public TADPhysCommandBase {
 public:
  TMSSQLCommand(IPtr<IADPhysConnection> aConnection, TMSSQLConnection* aOdbc)
      : TADPhysCommandBase(std::move(aConnection)), fOdbc(aOdbc) {}
  ~TMSSQLCommand() override { FreeStatement(); }

 protected:
  void InternalPrepare() override;
  void InternalUnprepare() noexcept override { FreeStatement(); }
  bool InternalOpen() override;
  void InternalDescribeColumns(std::vector<TADDatSColumn>& aColumns) override;
  int64_t InternalFetch(TADDatSTable& aTable, int64_t aMaxRows) override;
  void InternalClose() noexcept override {
    if (fStmt) SQLFreeStmt(fStmt.get(), SQL_CLOSE);
  }
  int64_t InternalExecute() override;

 private:
  void BindValues();
  void FreeStatement() noexcept;

  TMSSQLConnection* fOdbc;
  odbc::Handle fStmt;
  uint64_t fGeneration = 0;  // of the connection the statement belongs to
  std::vector<int> fBindOrder;
  odbc::BoundParams fBound;
  std::vector<SQLSMALLINT> fSqlTypes;
  std::vector<TADDataType> fDataTypes;
  odbc::ReadBuffers fBuffers;
};

class TMSSQLConnection final : public TADPhysConnectionBase {
 public:
  explicit TMSSQLConnection(const TADConnectionDefParams& aParams) : TADPhysConnectionBase(kMSSQLDriverID, aParams) {}
  ~TMSSQLConnection() override {
    fDbc.reset();
    fEnv.reset();
  }

  const odbc::Handle& Dbc() const {
    if (!fDbc) throw EADException(u"The connection is not open");
    return fDbc;
  }
  // Changes with every disconnect: statements of an earlier connection were
  // freed with it.
  uint64_t Generation() const { return fGeneration; }
  bool IsOpen() const { return static_cast<bool>(fDbc); }

 protected:
  void InternalConnect() override {
    int loginTimeout = -1;
    if (Params().HasValue(u"LoginTimeout")) {
      const std::string text = Utf16ToUtf8(Params().Value(u"LoginTimeout"));
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), loginTimeout);
      if (ec != std::errc() || end != text.data() + text.size() || loginTimeout < 0)
        throw EADException(u"Invalid LoginTimeout \"" + Params().Value(u"LoginTimeout") +
                           u"\": give seconds as a whole number");
    }
    odbc::Handle env = odbc::NewEnvironment();
    const UnicodeString driver = odbc::ChooseDriver(odbc::InstalledDrivers(env));
    odbc::Handle dbc = odbc::Connect(env, MSSQLConnectionString(Params(), driver), loginTimeout);
    fEnv = std::move(env);
    fDbc = std::move(dbc);
  }

  void InternalDisconnect() noexcept override {
    fDbc.reset();
    fEnv.reset();
    ++fGeneration;
  }

  IPtr<IADPhysCommand> InternalCreateCommand() override {
    return IPtr<IADPhysCommand>(new TMSSQLCommand(IPtr<IADPhysConnection>(this), this));
  }

  bool InternalPing() override {
    try {
      odbc::Handle stmt(SQL_HANDLE_STMT, Dbc().get());
      std::vector<SQLWCHAR> sql = Wide(u"SELECT 1");
      return SQL_SUCCEEDED(SQLExecDirectW(stmt.get(), sql.data(), SQL_NTS));
    } catch (const EADException&) {
      return false;
    }
  }

  void InternalTxStart() override {
    odbc::Check(SQLSetConnectAttrW(Dbc().get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                   SQL_IS_UINTEGER),
                fDbc);
  }
  void InternalTxCommit() override { EndTransaction(SQL_COMMIT); }
  void InternalTxRollback() override { EndTransaction(SQL_ROLLBACK); }

 private:
  void EndTransaction(SQLSMALLINT how) {
    odbc::Check(SQLEndTran(SQL_HANDLE_DBC, Dbc().get(), how), fDbc);
    odbc::Check(SQLSetConnectAttrW(fDbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                                   SQL_IS_UINTEGER),
                fDbc);
  }

  odbc::Handle fEnv;
  odbc::Handle fDbc;
  uint64_t fGeneration = 0;
};

// ---- command --------------------------------------------------------------------

void TMSSQLCommand::FreeStatement() noexcept {
  fBound.Clear();
  if (!fStmt) return;
  if (fOdbc->IsOpen() && fOdbc->Generation() == fGeneration) {
    fStmt.reset();
  } else {
    odbc::Handle gone = std::move(fStmt);
    (void)gone.release();  // freed with its connection already
  }
}

void TMSSQLCommand::InternalPrepare() {
  const odbc::Handle& dbc = fOdbc->Dbc();
  const TADRewrittenSQL sql = RewriteParamMarkers(CommandText(), Params(), TADMarkerStyle::Question);
  odbc::Handle stmt(SQL_HANDLE_STMT, dbc.get());
  std::vector<SQLWCHAR> text = Wide(sql.Text);
  odbc::Check(SQLPrepareW(stmt.get(), text.data(), SQL_NTS), stmt);
  fStmt = std::move(stmt);
  fGeneration = fOdbc->Generation();
  fBindOrder = sql.BindOrder;
}

void TMSSQLCommand::BindValues() {
  fOdbc->Dbc();  // the connection must still be open
  fBound.Clear();
  SQLFreeStmt(fStmt.get(), SQL_RESET_PARAMS);
  for (size_t i = 0; i < fBindOrder.size(); ++i) {
    const TADParam& param = Params()[fBindOrder[i]];
    fBound.Bind(fStmt.get(), static_cast<unsigned short>(i + 1), param.DataType(), ResolveBindValue(param));
  }
}

bool TMSSQLCommand::InternalOpen() {
  BindValues();
  SQLSMALLINT columns = 0;
  try {
    const SQLRETURN rc = SQLExecute(fStmt.get());
    if (rc != SQL_NO_DATA) odbc::Check(rc, fStmt);
    odbc::Check(SQLNumResultCols(fStmt.get(), &columns), fStmt);
  } catch (...) {
    SQLFreeStmt(fStmt.get(), SQL_CLOSE);
    throw;
  }
  if (columns == 0) {
    SQLFreeStmt(fStmt.get(), SQL_CLOSE);
    return false;
  }
  return true;
}

void TMSSQLCommand::InternalDescribeColumns(std::vector<TADDatSColumn>& aColumns) {
  SQLSMALLINT n = 0;
  odbc::Check(SQLNumResultCols(fStmt.get(), &n), fStmt);
  aColumns.resize(static_cast<size_t>(n));
  fSqlTypes.resize(static_cast<size_t>(n));
  fDataTypes.resize(static_cast<size_t>(n));
  std::vector<SQLWCHAR> name(256);
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(n); ++c) {
    SQLSMALLINT nameLen = 0, sqlType = 0, decimals = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = SQLDescribeColW(fStmt.get(), c, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLen,
                                   &sqlType, &size, &decimals, &nullable);
    if (SQL_SUCCEEDED(rc) && nameLen >= static_cast<SQLSMALLINT>(name.size())) {
      name.resize(static_cast<size_t>(nameLen) + 1);
      rc = SQLDescribeColW(fStmt.get(), c, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLen, &sqlType,
                           &size, &decimals, &nullable);
    }
    odbc::Check(rc, fStmt);
    TADDatSColumn& col = aColumns[c - 1u];
    col.Name.assign(name.begin(), name.begin() + std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(nameLen, 0)),
                                                                  name.size() - 1));
    col.DataType = odbc::ColumnDataType(sqlType, size);
    if (col.DataType == dtFmtBCD) {
      col.Precision = static_cast<int16_t>(size);
      col.Scale = decimals;
    } else if (col.DataType == dtWideString || col.DataType == dtBlob) {
      col.Size = size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
    }
    fSqlTypes[c - 1u] = sqlType;
    fDataTypes[c - 1u] = col.DataType;
  }
}

int64_t TMSSQLCommand::InternalFetch(TADDatSTable& aTable, int64_t aMaxRows) {
  int64_t count = 0;
  const auto columns = static_cast<unsigned short>(fDataTypes.size());
  while (count < aMaxRows) {
    const SQLRETURN rc = SQLFetch(fStmt.get());
    if (rc == SQL_NO_DATA) break;
    odbc::Check(rc, fStmt);
    aTable.AppendRow();
    try {
      for (unsigned short c = 0; c < columns; ++c)
        odbc::ReadColumn(fStmt.get(), static_cast<unsigned short>(c + 1), fSqlTypes[c], fDataTypes[c], aTable, c,
                         fBuffers);
    } catch (...) {
      aTable.RemoveLastRow();
      throw;
    }
    ++count;
  }
  return count;
}

int64_t TMSSQLCommand::InternalExecute() {
  BindValues();
  SQLLEN rows = 0;
  try {
    SQLRETURN rc = SQLExecute(fStmt.get());
    if (rc != SQL_NO_DATA) {
      odbc::Check(rc, fStmt);
      odbc::Check(SQLRowCount(fStmt.get(), &rows), fStmt);
      // Read any further results to the end, so that their errors surface
      // and the statement is idle again.
      while ((rc = SQLMoreResults(fStmt.get())) != SQL_NO_DATA) odbc::Check(rc, fStmt);
    }
  } catch (...) {
    SQLFreeStmt(fStmt.get(), SQL_CLOSE);
    throw;
  }
  SQLFreeStmt(fStmt.get(), SQL_CLOSE);
  return rows < 0 ? 0 : rows;
}

}  // namespace

TADPhysMSSQLDriverLink::TADPhysMSSQLDriverLink()
    : TADPhysODBCBaseDriverLink(kMSSQLDriverID, [](const TADConnectionDefParams& aParams) {
        return IPtr<IADPhysConnection>(new TMSSQLConnection(aParams));
      }) {}
