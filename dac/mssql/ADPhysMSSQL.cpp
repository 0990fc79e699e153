/*
 * Builds the ODBC connection string for SQL Server from the connection keys, and runs commands
 * over ODBC statements. Connecting picks the first preferred driver that is installed, joins the
 * keys into quoted attributes, and keeps the environment handle, the connection handle and a
 * generation counter that goes up on every disconnect. Each command prepares one statement, with
 * named markers rewritten to "?". Before every open or execute it binds the parameter values again
 * in marker order. It describes the columns into SQL and dataset types, then fetches rows cell by
 * cell. A command compares the generation it recorded with the connection's current one: a match
 * means it frees its statement handle, otherwise it only drops it, because the disconnect already
 * freed it.
 */
#include "ADPhysMSSQL.h"

#include <vector>

#include "ADError.h"
#include "ADParamMarkers.h"
#include "ADPhysBase.h"
#include "MSSQLClient.h"
#include "MSSQLTypes.h"

namespace mssql {

// ---- connection keys ----------------------------------------------------------

const std::vector<UnicodeString>& PreferredDrivers() {
  // A function-local static, so it is built once, on first use. Its order is the preference order
  // that ChooseDriver follows.
  static const std::vector<UnicodeString> names = {
      u"SQL SERVER NATIVE CLIENT 11.0", u"SQL SERVER NATIVE CLIENT 10.0", u"SQL NATIVE CLIENT", u"SQL SERVER",
      u"ODBC Driver 18 for SQL Server", u"ODBC Driver 17 for SQL Server", u"FreeTDS"};
  return names;
}

// Preference order wins over installed order. Installed {"FreeTDS", "ODBC Driver 17 for SQL
// Server"} gives "ODBC Driver 17 for SQL Server", returned in its installed spelling.
UnicodeString ChooseDriver(const std::vector<UnicodeString>& aInstalled) {
  for (const auto& wanted : PreferredDrivers())
    for (const auto& name : aInstalled)
      if (SameTextAZ(wanted, name)) return name;
  // Only reached when nothing matched. The message lists every preferred name in double quotes,
  // separated by ", ".
  UnicodeString list;
  for (const auto& wanted : PreferredDrivers()) {
    if (!list.empty()) list += u", ";
    list += u"\"" + wanted + u"\"";
  }
  throw EADException(u"No ODBC driver for Microsoft SQL Server is installed; looked for " + list);
}

// A value is braced when it holds any of ; { } =, or starts or ends with a space or tab. For
// example, "a}b;" becomes "{a}}b;}". An empty value is returned as it is, unbraced.
UnicodeString QuoteValue(const UnicodeString& value) {
  const auto blank = [](char16_t c) { return IsTextBlank(c, TBlanks::SpaceTab); };
  const bool needs = value.find_first_of(u";{}=") != UnicodeString::npos ||
                     (!value.empty() && (blank(value.front()) || blank(value.back())));
  if (!needs) return value;
  UnicodeString out = u"{";
  for (char16_t c : value) {
    out += c;
    // Only closing braces are doubled. SplitAttributes reads "}}" inside braces back as one "}".
    if (c == u'}') out += u'}';
  }
  out += u'}';
  return out;
}

static UnicodeString Trim(const UnicodeString& s) { return UnicodeString(TrimBlanks(s, TBlanks::SpaceTab)); }

// Keys are trimmed and unbraced values are trimmed. Braced values keep their blanks. For example,
// "a = 1 ; b={x;}}y} junk;c" gives ("a","1") and ("b","x;}y"): the text after the closing brace up
// to ";" is dropped, and "c" has no "=". Pairs with an empty key are dropped, and duplicates stay
// in order.
Attributes SplitAttributes(const UnicodeString& text) {
  Attributes out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t eq = text.find(u'=', i);
    const size_t semi = text.find(u';', i);
    // When the next ";" comes before the next "=", that piece has no "=" of its own, so the parser
    // skips past the ";".
    if (eq == UnicodeString::npos || (semi != UnicodeString::npos && semi < eq)) {
      if (semi == UnicodeString::npos) break;  // a piece without "=" carries no attribute
      i = semi + 1;
      continue;
    }
    UnicodeString key = Trim(text.substr(i, eq - i));
    size_t j = eq + 1;
    while (j < text.size() && IsTextBlank(text[j], TBlanks::SpaceTab)) ++j;
    UnicodeString value;
    // A brace with no closing brace takes the rest of the text as its value.
    if (j < text.size() && text[j] == u'{') {
      for (++j; j < text.size(); ++j) {
        if (text[j] == u'}') {
          // Inside braces, "}}" stands for a literal "}". The second brace is consumed so that it
          // does not end the value.
          if (j + 1 < text.size() && text[j + 1] == u'}') {
            value += u'}';
            ++j;
            continue;
          }
          ++j;
          break;
        }
        value += text[j];
      }
      // Anything between the closing brace and the next ";" is ignored.
      const size_t next = text.find(u';', j);
      i = next == UnicodeString::npos ? text.size() : next + 1;
    } else {
      const size_t next = text.find(u';', j);
      const size_t end = next == UnicodeString::npos ? text.size() : next;
      value = Trim(text.substr(j, end - j));
      i = next == UnicodeString::npos ? text.size() : next + 1;
    }
    if (!key.empty()) out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

// Keys are written as they are. Only values go through QuoteValue, so a value split by
// SplitAttributes is quoted again as needed.
UnicodeString JoinAttributes(const Attributes& aAttributes) {
  UnicodeString out;
  for (const auto& [key, value] : aAttributes) {
    if (!out.empty()) out += u';';
    out += key + u"=" + QuoteValue(value);
  }
  return out;
}

namespace {

// Case-insensitive, except for "1". A value that is neither IsYes nor IsNo passes through
// unchanged where these are used.
bool IsYes(const UnicodeString& v) {
  return SameTextAZ(v, u"yes") || SameTextAZ(v, u"true") || v == u"1" || SameTextAZ(v, u"on");
}
bool IsNo(const UnicodeString& v) {
  return SameTextAZ(v, u"no") || SameTextAZ(v, u"false") || v == u"0" || SameTextAZ(v, u"off");
}

}  // namespace

// The output is "DRIVER={name}" first, then the keys in the fixed order below, then the
// ODBCAdvanced pairs last. Only keys with a value are written. With only a server of "db" and
// OSAuthent "yes", the result is "DRIVER={FreeTDS};SERVER=db;Trusted_Connection=Yes".
UnicodeString ConnectionString(const TADConnectionDefParams& aParams, const UnicodeString& aDriver) {
  const bool freeTds = SameTextAZ(aDriver, u"FreeTDS");
  Attributes attrs;
  const auto add = [&](const char16_t* key, const char16_t* attr) {
    if (aParams.HasValue(key)) attrs.emplace_back(attr, aParams.Value(key));
  };
  add(kADServer, u"SERVER");
  add(kADDatabase, u"DATABASE");
  // Any OSAuthent other than a yes-word, such as "no", falls back to sending the user name and
  // password.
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
  // For FreeTDS, a yes-word becomes "require" and a no-word becomes "off". Any other value is
  // passed through unchanged.
  if (aParams.HasValue(u"Encrypt")) {
    const UnicodeString v = aParams.Value(u"Encrypt");
    // FreeTDS ignores "Encrypt": it names the setting differently.
    if (freeTds)
      attrs.emplace_back(u"Encryption", IsYes(v) ? u"require" : IsNo(v) ? u"off" : v);
    else
      attrs.emplace_back(u"Encrypt", v);
  }
  add(u"ApplicationName", u"APP");
  // The advanced pairs are split and then quoted again by JoinAttributes, so a value holding ";"
  // cannot add an attribute of its own.
  if (aParams.HasValue(u"ODBCAdvanced"))
    for (auto& pair : SplitAttributes(aParams.Value(u"ODBCAdvanced"))) attrs.push_back(std::move(pair));

  // The driver's name always in braces, as the ODBC documents write it.
  UnicodeString driver = QuoteValue(aDriver);
  // QuoteValue braces only names with special characters. A plain name such as "FreeTDS" is
  // wrapped here, and a name QuoteValue already braced is not wrapped twice.
  if (!driver.starts_with(u'{')) driver = u"{" + driver + u"}";
  UnicodeString out = u"DRIVER=" + driver;
  // With no keys given, the string is just "DRIVER={name}".
  if (!attrs.empty()) out += u";" + JoinAttributes(attrs);
  return out;
}

// ---- connection and command ----------------------------------------------------

namespace {

class TMSSQLConnection;

// One prepared ODBC statement. fOdbc is the same connection that was handed to the base, typed so
// that the command can call Dbc(), Generation() and IsOpen().
class TMSSQLCommand final : public TADPhysCommandBase {
 public:
  TMSSQLCommand(IPtr<IADPhysConnection> aConnection, TMSSQLConnection* aOdbc, const TApi& aApi)
      : TADPhysCommandBase(std::move(aConnection)), fOdbc(aOdbc), fApi(aApi) {}
  // Goes through the generation check, so a statement whose connection was closed is never freed a
  // second time.
  ~TMSSQLCommand() override { FreeStatement(); }

 protected:
  void InternalPrepare() override;
  void InternalUnprepare() noexcept override { FreeStatement(); }
  bool InternalOpen() override;
  void InternalDescribeColumns(std::vector<TADDatSColumn>& aColumns) override;
  int64_t InternalFetch(TADDatSTable& aTable, int64_t aMaxRows) override;
  void InternalClose() noexcept override {
    // SQL_CLOSE closes only the cursor. The statement stays prepared, so it can be executed again.
    if (fStmt) fApi.SQLFreeStmt(fStmt.get(), SQL_CLOSE);
  }
  int64_t InternalExecute() override;

 private:
  void BindValues();
  void FreeStatement() noexcept;

  TMSSQLConnection* fOdbc;
  const TApi& fApi;
  Handle fStmt;
  uint64_t fGeneration = 0;  // of the connection the statement belongs to
  // One entry per "?", in text order, giving the index into Params() of the value bound at that
  // position.
  std::vector<int> fBindOrder;
  // Owns the value buffers that ODBC points at, from binding until the next bind or until the
  // statement is freed.
  BoundParams fBound;
  // Per result column, filled by InternalDescribeColumns and read by InternalFetch for each row.
  std::vector<SQLSMALLINT> fSqlTypes;
  std::vector<TADDataType> fDataTypes;
  // Scratch buffers reused across cells and rows, so that long values do not reallocate every
  // time.
  ReadBuffers fBuffers;
};

class TMSSQLConnection final : public TADPhysConnectionBase {
 public:
  TMSSQLConnection(const TADConnectionDefParams& aParams, const TApi& aApi)
      : TADPhysConnectionBase(kMSSQLDriverID, aParams), fApi(aApi) {}
  // The connection handle goes first, because a handle must be freed before the environment it was
  // allocated from.
  ~TMSSQLConnection() override {
    fDbc.reset();
    fEnv.reset();
  }

  // Doubles as the open check: every ODBC call on the connection goes through it and raises when
  // closed.
  const Handle& Dbc() const {
    if (!fDbc) throw EADException(u"The connection is not open");
    return fDbc;
  }
  // Changes with every disconnect: statements of an earlier connection were
  // freed with it.
  uint64_t Generation() const { return fGeneration; }
  bool IsOpen() const { return static_cast<bool>(fDbc); }

 protected:
  void InternalConnect() override {
    // -1 means "not given", and Connect then leaves the timeout unset.
    int32_t loginTimeout = -1;
    // Validated before any ODBC handle is allocated. A value that is not a whole number fails at
    // once.
    if (Params().HasValue(u"LoginTimeout") && !TryStrToWholeNumber(Params().Value(u"LoginTimeout"), loginTimeout))
      throw EADException(u"Invalid LoginTimeout \"" + Params().Value(u"LoginTimeout") +
                         u"\": give seconds as a whole number");
    Handle env = NewEnvironment(fApi);
    const UnicodeString driver = ChooseDriver(InstalledDrivers(env));
    Handle dbc = Connect(env, ConnectionString(Params(), driver), loginTimeout);
    // The members change only after everything has succeeded. If a step throws, the local handles
    // are freed and the connection stays closed.
    fEnv = std::move(env);
    fDbc = std::move(dbc);
  }

  void InternalDisconnect() noexcept override {
    fDbc.reset();
    fEnv.reset();
    // Commands prepared before this point now see a different generation, so they release their
    // statement handles without freeing them.
    ++fGeneration;
  }

  IPtr<IADPhysCommand> InternalCreateCommand() override {
    // The command receives this connection twice: as an interface for the base and as a typed
    // pointer.
    return IPtr<IADPhysCommand>(new TMSSQLCommand(IPtr<IADPhysConnection>(this), this, fApi));
  }

  // An EADException, such as the not-open error from Dbc(), gives false. A failed SELECT also
  // gives false. The statement handle is freed when the block is left.
  bool InternalPing() override {
    try {
      Handle stmt(fApi, SQL_HANDLE_STMT, Dbc().get());
      std::vector<SQLWCHAR> sql = Wide(u"SELECT 1");
      return SQL_SUCCEEDED(fApi.SQLExecDirectW(stmt.get(), sql.data(), SQL_NTS));
    } catch (const EADException&) {
      return false;
    }
  }

  void InternalTxStart() override {
    // Turning autocommit off starts the transaction. EndTransaction turns autocommit back on.
    Check(fApi.SQLSetConnectAttrW(Dbc().get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                  SQL_IS_UINTEGER),
          fDbc);
  }
  void InternalTxCommit() override { EndTransaction(SQL_COMMIT); }
  void InternalTxRollback() override { EndTransaction(SQL_ROLLBACK); }

 private:
  void EndTransaction(SQLSMALLINT how) {
    // The transaction is ended first. If SQLEndTran raises, autocommit is not switched back on.
    Check(fApi.SQLEndTran(SQL_HANDLE_DBC, Dbc().get(), how), fDbc);
    Check(fApi.SQLSetConnectAttrW(fDbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                                  SQL_IS_UINTEGER),
          fDbc);
  }

  const TApi& fApi;
  Handle fEnv;
  Handle fDbc;
  uint64_t fGeneration = 0;
};

// ---- command --------------------------------------------------------------------

void TMSSQLCommand::FreeStatement() noexcept {
  // The bound buffers are dropped whether or not a statement exists.
  fBound.Clear();
  if (!fStmt) return;
  // The statement is freed only when it belongs to the connection that is open now. After a
  // disconnect its handle was freed along with the connection, so it is only released.
  if (fOdbc->IsOpen() && fOdbc->Generation() == fGeneration) {
    fStmt.reset();
  } else {
    Handle gone = std::move(fStmt);
    (void)gone.release();  // freed with its connection already
  }
}

void TMSSQLCommand::InternalPrepare() {
  const Handle& dbc = fOdbc->Dbc();
  // BindOrder maps each "?" of the rewritten text to its parameter.
  const TADRewrittenSQL sql = RewriteParamMarkers(CommandText(), Params(), TADMarkerStyle::Question);
  Handle stmt(fApi, SQL_HANDLE_STMT, dbc.get());
  std::vector<SQLWCHAR> text = Wide(sql.Text);
  Check(fApi.SQLPrepareW(stmt.get(), text.data(), SQL_NTS), stmt);
  // Stored only after SQLPrepareW succeeds. On failure, the new handle is freed as the function
  // exits.
  fStmt = std::move(stmt);
  // Remembers which connection generation owns this statement handle, for FreeStatement.
  fGeneration = fOdbc->Generation();
  fBindOrder = sql.BindOrder;
}

void TMSSQLCommand::BindValues() {
  // Raises when the connection is closed, before fStmt is touched.
  fOdbc->Dbc();  // the connection must still be open
  fBound.Clear();
  // Drops every earlier binding, so that the positions are bound fresh from fBindOrder.
  fApi.SQLFreeStmt(fStmt.get(), SQL_RESET_PARAMS);
  for (size_t i = 0; i < fBindOrder.size(); ++i) {
    const TADParam& param = Params()[fBindOrder[i]];
    // ODBC parameter positions start at 1, so the i-th "?" is bound at i + 1.
    fBound.Bind(fApi, fStmt.get(), static_cast<unsigned short>(i + 1), param.DataType(), ResolveBindValue(param));
  }
}

// Returns true when there is a cursor to fetch from. SQL_NO_DATA from SQLExecute is not an error:
// it leads to a column count of 0 and false.
bool TMSSQLCommand::InternalOpen() {
  BindValues();
  SQLSMALLINT columns = 0;
  try {
    const SQLRETURN rc = fApi.SQLExecute(fStmt.get());
    if (rc != SQL_NO_DATA) Check(rc, fStmt);
    Check(fApi.SQLNumResultCols(fStmt.get(), &columns), fStmt);
  } catch (...) {
    fApi.SQLFreeStmt(fStmt.get(), SQL_CLOSE);
    throw;
  }
  if (columns == 0) {
    fApi.SQLFreeStmt(fStmt.get(), SQL_CLOSE);
    return false;
  }
  return true;
}

void TMSSQLCommand::InternalDescribeColumns(std::vector<TADDatSColumn>& aColumns) {
  SQLSMALLINT n = 0;
  // Counts the columns again from the open cursor and sizes all three arrays to that count.
  Check(fApi.SQLNumResultCols(fStmt.get(), &n), fStmt);
  aColumns.resize(static_cast<size_t>(n));
  fSqlTypes.resize(static_cast<size_t>(n));
  fDataTypes.resize(static_cast<size_t>(n));
  std::vector<SQLWCHAR> name(256);
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(n); ++c) {
    SQLSMALLINT nameLen = 0, sqlType = 0, decimals = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = fApi.SQLDescribeColW(fStmt.get(), c, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                        &nameLen, &sqlType, &size, &decimals, &nullable);
    // A name that did not fit, with nameLen at or above the buffer size, is read again into a
    // buffer of nameLen + 1. For example, a 300-unit name is read again into 301 units.
    if (SQL_SUCCEEDED(rc) && nameLen >= static_cast<SQLSMALLINT>(name.size())) {
      name.resize(static_cast<size_t>(nameLen) + 1);
      rc = fApi.SQLDescribeColW(fStmt.get(), c, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLen,
                                &sqlType, &size, &decimals, &nullable);
    }
    Check(rc, fStmt);
    TADDatSColumn& col = aColumns[c - 1u];
    // A negative length counts as 0, and the length is capped at the buffer minus its terminator.
    const size_t nameChars = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(nameLen, 0)), name.size() - 1);
    col.Name = FromUtf16Units(name.data(), nameChars);
    col.DataType = ColumnDataType(sqlType, size);
    // For decimal(18,4) the driver reports size 18 and 4 decimals, which become Precision 18 and
    // Scale 4.
    if (col.DataType == dtFmtBCD) {
      col.Precision = static_cast<int16_t>(size);
      col.Scale = decimals;
    } else if (col.DataType == dtWideString || col.DataType == dtBlob) {
      // A size beyond 32 bits is stored as 0. Memo columns get no Size.
      col.Size = size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
    }
    fSqlTypes[c - 1u] = sqlType;
    fDataTypes[c - 1u] = col.DataType;
  }
}

// Reads at most aMaxRows rows and returns how many it appended. SQL_NO_DATA ends the loop early,
// and an aMaxRows of 0 or less fetches nothing.
int64_t TMSSQLCommand::InternalFetch(TADDatSTable& aTable, int64_t aMaxRows) {
  int64_t count = 0;
  const auto columns = static_cast<unsigned short>(fDataTypes.size());
  while (count < aMaxRows) {
    const SQLRETURN rc = fApi.SQLFetch(fStmt.get());
    if (rc == SQL_NO_DATA) break;
    Check(rc, fStmt);
    aTable.AppendRow();
    try {
      // ODBC columns count from 1 and table columns from 0, so column c + 1 goes to table column
      // c, read in ascending order.
      for (unsigned short c = 0; c < columns; ++c)
        ReadColumn(fApi, fStmt.get(), static_cast<unsigned short>(c + 1), fSqlTypes[c], fDataTypes[c], aTable, c,
                   fBuffers);
    } catch (...) {
      // A row whose cell failed to read is removed, so the table never keeps a half-filled row.
      aTable.RemoveLastRow();
      throw;
    }
    ++count;
  }
  return count;
}

// Returns the rows affected. It returns 0 for SQL_NO_DATA, for a statement that gives result rows,
// and for a negative count.
int64_t TMSSQLCommand::InternalExecute() {
  BindValues();
  SQLLEN rows = 0;
  try {
    SQLRETURN rc = fApi.SQLExecute(fStmt.get());
    if (rc != SQL_NO_DATA) {
      Check(rc, fStmt);
      // A statement that gives result rows (a SELECT) changed none as far as
      // ODBC tells: drivers report the count of those rows there.
      SQLSMALLINT columns = 0;
      Check(fApi.SQLNumResultCols(fStmt.get(), &columns), fStmt);
      if (columns == 0) Check(fApi.SQLRowCount(fStmt.get(), &rows), fStmt);
      // Read any further results to the end, so that their errors surface
      // and the statement is idle again.
      while ((rc = fApi.SQLMoreResults(fStmt.get())) != SQL_NO_DATA) Check(rc, fStmt);
    }
  } catch (...) {
    // Closes the cursor on every failure as well, so the statement stays reusable.
    fApi.SQLFreeStmt(fStmt.get(), SQL_CLOSE);
    throw;
  }
  fApi.SQLFreeStmt(fStmt.get(), SQL_CLOSE);
  // Drivers report -1 when the count is unknown, and that becomes 0.
  return rows < 0 ? 0 : rows;
}

}  // namespace
}  // namespace mssql

// Each connection made through this link loads or reuses the driver manager named by aVendorLib
// and shares its function table.
TADPhysMSSQLDriverLink::TADPhysMSSQLDriverLink(std::string aVendorLib)
    : TADPhysODBCBaseDriverLink(
          kMSSQLDriverID, [vendorLib = std::move(aVendorLib)](const TADConnectionDefParams& aParams) {
            // The driver manager is loaded with the first connection.
            const mssql::TApi& api = mssql::LoadApi(vendorLib);
            return IPtr<IADPhysConnection>(new mssql::TMSSQLConnection(aParams, api));
          }) {}
