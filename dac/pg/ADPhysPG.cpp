#include "ADPhysPG.h"

#include <libpq-fe.h>

#include <charconv>
#include <string>
#include <vector>

#include "ADError.h"
#include "ADParamMarkers.h"
#include "ADPhysBase.h"
#include "PgClient.h"

namespace {

class TPgConnection;

class TPgCommand final : public TADPhysCommandBase {
 public:
  TPgCommand(IPtr<IADPhysConnection> aConnection, TPgConnection* aPg)
      : TADPhysCommandBase(std::move(aConnection)), fPg(aPg) {}
  ~TPgCommand() override {
    Drain();
    Deallocate();
  }

 protected:
  void InternalPrepare() override;
  void InternalUnprepare() noexcept override { Deallocate(); }
  bool InternalOpen() override;
  void InternalDescribeColumns(std::vector<TADDatSColumn>& aColumns) override;
  int64_t InternalFetch(TADDatSTable& aTable, int64_t aMaxRows) override;
  void InternalClose() noexcept override { Drain(); }
  int64_t InternalExecute() override;

 private:
  struct Bound {
    std::vector<pg::BoundParam> Params;
    std::vector<const char*> Values;
    std::vector<int> Lengths, Formats;
  };
  Bound BindValues();
  void Deallocate() noexcept;
  // Ends a running query (cancelling it when rows are still coming) and
  // reads the connection back to idle. Never throws.
  void Drain() noexcept;
  void Finish() noexcept;
  // Appends the rows of one result to the table.
  int64_t AppendRows(TADDatSTable& aTable, pg_result* aRes);

  TPgConnection* fPg;
  std::string fName;               // prepared statement's name; empty when none
  std::vector<pg::Oid> fTypes;     // parameter types it was prepared with
  pg::ResultPtr fPending;          // rows read from the server, not yet appended
  bool fRunning = false;           // the query still sends rows
  std::vector<TADDataType> fColumnTypes;
};

class TPgConnection final : public TADPhysConnectionBase {
 public:
  explicit TPgConnection(const TADConnectionDefParams& aParams) : TADPhysConnectionBase(kPgDriverID, aParams) {}

  pg_conn* Handle() const {
    if (!fConn) throw EADException(u"The connection is not open");
    return fConn.get();
  }
  bool IsOpen() const { return fConn != nullptr; }
  std::string NewStatementName() { return "tramovix_" + std::to_string(++fStatementCount); }

 protected:
  void InternalConnect() override {
    pg::Options options;
    if (Params().HasValue(u"PGAdvanced")) options = pg::ParseAdvancedOptions(Utf16ToUtf8(Params().Value(u"PGAdvanced")));
    static const std::pair<const char16_t*, const char*> kKeys[] = {
        {kADServer, "host"},           {kADPort, "port"},         {kADDatabase, "dbname"},
        {kADUserName, "user"},         {kADPassword, "password"}, {u"LoginTimeout", "connect_timeout"},
        {u"ApplicationName", "application_name"}};
    for (const auto& [key, libpqKey] : kKeys)
      if (Params().HasValue(key)) options.emplace_back(libpqKey, Utf16ToUtf8(Params().Value(key)));
    fConn = pg::Connect(options);
  }

  void InternalDisconnect() noexcept override { fConn.reset(); }

  IPtr<IADPhysCommand> InternalCreateCommand() override {
    return IPtr<IADPhysCommand>(new TPgCommand(IPtr<IADPhysConnection>(this), this));
  }

  bool InternalPing() override {
    if (!fConn || PQstatus(fConn.get()) != CONNECTION_OK) return false;
    pg::ResultPtr res(PQexec(fConn.get(), ""));
    return res && PQresultStatus(res.get()) == PGRES_EMPTY_QUERY;
  }

  void InternalTxStart() override { Exec("BEGIN"); }
  void InternalTxCommit() override { Exec("COMMIT"); }
  void InternalTxRollback() override { Exec("ROLLBACK"); }

 private:
  void Exec(const char* sql) {
    pg_conn* conn = Handle();
    pg::ResultPtr res(PQexec(conn, sql));
    if (!res || PQresultStatus(res.get()) != PGRES_COMMAND_OK) pg::RaiseError(conn, res.get());
  }

  pg::ConnPtr fConn;
  uint64_t fStatementCount = 0;
};

// ---- command ------------------------------------------------------------------

void TPgCommand::InternalPrepare() {
  pg_conn* conn = fPg->Handle();
  const TADRewrittenSQL sql = RewriteParamMarkers(CommandText(), Params(), TADMarkerStyle::DollarNumbered);
  std::vector<pg::Oid> types;
  for (int i = 0; i < Params().Count(); ++i) types.push_back(pg::ParamTypeOid(Params()[i].DataType()));
  std::string name = fPg->NewStatementName();
  pg::ResultPtr res(PQprepare(conn, name.c_str(), Utf16ToUtf8(sql.Text).c_str(), static_cast<int>(types.size()),
                              types.data()));
  if (!res || PQresultStatus(res.get()) != PGRES_COMMAND_OK) pg::RaiseError(conn, res.get());
  fName = std::move(name);
  fTypes = std::move(types);
}

void TPgCommand::Deallocate() noexcept {
  if (fName.empty()) return;
  const std::string name = std::exchange(fName, {});
  // Inside a failed transaction the server refuses DEALLOCATE; the statement
  // then ends with the connection.
  if (fPg->IsOpen() && PQstatus(fPg->Handle()) == CONNECTION_OK) {
    pg_conn* conn = fPg->Handle();
    char* quoted = PQescapeIdentifier(conn, name.c_str(), name.size());
    if (quoted) {
      PQclear(PQexec(conn, ("DEALLOCATE " + std::string(quoted)).c_str()));
      PQfreemem(quoted);
    }
  }
}

TPgCommand::Bound TPgCommand::BindValues() {
  Bound b;
  const int n = static_cast<int>(fTypes.size());
  b.Params.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const TADParam& param = Params()[i];
    b.Params.push_back(pg::BindParam(fTypes[static_cast<size_t>(i)], ResolveBindValue(param)));
  }
  for (const auto& p : b.Params) {
    b.Values.push_back(p.IsNull ? nullptr : p.Value.data());
    b.Lengths.push_back(static_cast<int>(p.Value.size()));
    b.Formats.push_back(p.Binary ? 1 : 0);
  }
  return b;
}

bool TPgCommand::InternalOpen() {
  pg_conn* conn = fPg->Handle();
  const Bound b = BindValues();
  const int n = static_cast<int>(b.Values.size());
  if (!PQsendQueryPrepared(conn, fName.c_str(), n, b.Values.data(), b.Lengths.data(), b.Formats.data(), 0))
    pg::RaiseError(conn, nullptr);
  fRunning = true;
  // Rows arrive one result each, so libpq never holds the whole result
  // beside the table it is copied into.
  PQsetSingleRowMode(conn);
  pg::ResultPtr first(PQgetResult(conn));
  const ExecStatusType status = first ? PQresultStatus(first.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_SINGLE_TUPLE) {
    fPending = std::move(first);
    return true;
  }
  // A final result: no more rows will come.
  Finish();
  if (status == PGRES_TUPLES_OK) {
    fPending = std::move(first);
    return true;
  }
  if (status == PGRES_COMMAND_OK || status == PGRES_EMPTY_QUERY) return false;
  pg::RaiseError(conn, first.get());
}

void TPgCommand::InternalDescribeColumns(std::vector<TADDatSColumn>& aColumns) {
  pg_result* res = fPending.get();
  const int n = PQnfields(res);
  aColumns.resize(static_cast<size_t>(n));
  fColumnTypes.resize(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) {
    TADDatSColumn& col = aColumns[static_cast<size_t>(c)];
    const pg::Oid type = PQftype(res, c);
    const int mod = PQfmod(res, c);
    col.Name = Utf8ToUtf16(PQfname(res, c));
    col.DataType = pg::ColumnDataType(type);
    if ((type == pg::kVarcharOid || type == pg::kBpcharOid) && mod >= 4) col.Size = static_cast<uint32_t>(mod - 4);
    if (type == pg::kNumericOid && mod >= 4) {
      col.Precision = static_cast<int16_t>(((mod - 4) >> 16) & 0xffff);
      col.Scale = static_cast<int16_t>((mod - 4) & 0xffff);
    }
    fColumnTypes[static_cast<size_t>(c)] = col.DataType;
  }
}

int64_t TPgCommand::AppendRows(TADDatSTable& aTable, pg_result* aRes) {
  const int rows = PQntuples(aRes), cols = PQnfields(aRes);
  for (int r = 0; r < rows; ++r) {
    aTable.AppendRow();
    try {
      for (int c = 0; c < cols; ++c)
        if (!PQgetisnull(aRes, r, c))
          pg::StoreText(aTable, c, fColumnTypes[static_cast<size_t>(c)], PQgetvalue(aRes, r, c),
                        PQgetlength(aRes, r, c));
    } catch (...) {
      aTable.RemoveLastRow();
      throw;
    }
  }
  return rows;
}

int64_t TPgCommand::InternalFetch(TADDatSTable& aTable, int64_t aMaxRows) {
  pg_conn* conn = fPg->Handle();
  int64_t count = 0;
  while (count < aMaxRows) {
    if (fPending) {
      pg::ResultPtr res = std::move(fPending);
      count += AppendRows(aTable, res.get());
      continue;
    }
    if (!fRunning) break;
    pg::ResultPtr res(PQgetResult(conn));
    const ExecStatusType status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE) {
      fPending = std::move(res);
    } else if (status == PGRES_TUPLES_OK) {
      Finish();  // the end of the rows
    } else {
      // The query failed midway, or the server went away.
      Finish();
      pg::RaiseError(conn, res.get());
    }
  }
  return count;
}

void TPgCommand::Finish() noexcept {
  if (!fRunning) return;
  fRunning = false;
  if (!fPg->IsOpen()) return;
  pg_conn* conn = fPg->Handle();
  while (pg_result* r = PQgetResult(conn)) PQclear(r);
}

void TPgCommand::Drain() noexcept {
  fPending.reset();
  if (fRunning && fPg->IsOpen()) {
    // Rows are still on their way: ask the server to stop sending them.
    if (PGcancel* cancel = PQgetCancel(fPg->Handle())) {
      char err[256];
      PQcancel(cancel, err, sizeof err);
      PQfreeCancel(cancel);
    }
  }
  Finish();
}

int64_t TPgCommand::InternalExecute() {
  pg_conn* conn = fPg->Handle();
  const Bound b = BindValues();
  pg::ResultPtr res(PQexecPrepared(conn, fName.c_str(), static_cast<int>(b.Values.size()), b.Values.data(),
                                   b.Lengths.data(), b.Formats.data(), 0));
  const ExecStatusType status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
    pg::RaiseError(conn, res.get());
  const char* tuples = PQcmdTuples(res.get());
  int64_t n = 0;
  std::from_chars(tuples, tuples + std::char_traits<char>::length(tuples), n);
  return n;
}

}  // namespace

TADPhysPgDriverLink::TADPhysPgDriverLink()
    : TADPhysDriverLink(kPgDriverID, [](const TADConnectionDefParams& aParams) {
        return IPtr<IADPhysConnection>(new TPgConnection(aParams));
      }) {}
