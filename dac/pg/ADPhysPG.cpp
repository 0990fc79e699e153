/*
 * Implements the "PG" driver's connection and command on top of PgClient's loaded libpq functions
 * and PgTypes' conversions. A TPgConnection builds key/value options from the connection
 * definition, opens the connection and hands out TPgCommand objects that keep a raw pointer back
 * to it for its PGconn. A command prepares its text once under a per-connection name, then either
 * executes it for a changed-row count or opens it in single-row mode. In single-row mode, fPending
 * and fRunning carry the state between InternalOpen, InternalDescribeColumns and repeated
 * InternalFetch calls. Closing, unpreparing and destruction drain any running query first, so the
 * connection is idle for the next statement.
 */
#include "ADPhysPG.h"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "ADError.h"
#include "ADParamMarkers.h"
#include "ADPhysBase.h"
#include "PgClient.h"
#include "PgTypes.h"

namespace pg {

// Loads the client library (once, shared with connections) only so libpq can parse the text; no
// connection is made.
Options ParseAdvancedOptions(const std::string& aConninfo, const std::string& aVendorLib) {
  return ParseConninfo(LoadApi(aVendorLib), aConninfo);
}

namespace {

class TPgConnection;

class TPgCommand final : public TADPhysCommandBase {
 public:
  TPgCommand(IPtr<IADPhysConnection> aConnection, TPgConnection* aPg)
      : TADPhysCommandBase(std::move(aConnection)), fPg(aPg) {}
  // Drain comes first because DEALLOCATE is sent with PQexec, which libpq refuses while an earlier
  // query's results are still unread on the connection.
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
  // The arrays PQexecPrepared and PQsendQueryPrepared read. Values points into the strings of
  // Params, so a Bound must stay alive until the call that uses it returns.
  struct Bound {
    std::vector<BoundParam> Params;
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
  int64_t AppendRows(TADDatSTable& aTable, PGresult* aRes);

  TPgConnection* fPg;
  std::string fName;        // prepared statement's name; empty when none
  std::vector<Oid> fTypes;  // parameter types it was prepared with
  ResultPtr fPending;       // rows read from the server, not yet appended
  bool fRunning = false;    // the query still sends rows
  // Data type of each result column, set by InternalDescribeColumns and used by AppendRows to
  // choose how each cell's text is read.
  std::vector<TADDataType> fColumnTypes;
};

class TPgConnection final : public TADPhysConnectionBase {
 public:
  TPgConnection(const TADConnectionDefParams& aParams, const TApi& aApi)
      : TADPhysConnectionBase(kPgDriverID, aParams), fApi(aApi) {}

  const TApi& Api() const { return fApi; }
  PGconn* Handle() const {
    if (!fConn) throw EADException(u"The connection is not open");
    return fConn.get();
  }
  bool IsOpen() const { return fConn != nullptr; }
  std::string NewStatementName() { return "tramovix_" + std::to_string(++fStatementCount); }

 protected:
  void InternalConnect() override {
    Options options;
    // PGAdvanced options go in first, and the keys below are appended after them, so those keys
    // come later in the list handed to libpq.
    if (Params().HasValue(u"PGAdvanced")) options = ParseConninfo(fApi, Utf16ToUtf8(Params().Value(u"PGAdvanced")));
    static const std::pair<const char16_t*, const char*> kKeys[] = {
        {kADServer, "host"},           {kADPort, "port"},         {kADDatabase, "dbname"},
        {kADUserName, "user"},         {kADPassword, "password"}, {u"LoginTimeout", "connect_timeout"},
        {u"ApplicationName", "application_name"}};
    for (const auto& [key, libpqKey] : kKeys)
      if (Params().HasValue(key)) options.emplace_back(libpqKey, Utf16ToUtf8(Params().Value(key)));
    fConn = Connect(fApi, options);
  }

  void InternalDisconnect() noexcept override { fConn.reset(); }

  IPtr<IADPhysCommand> InternalCreateCommand() override {
    // The command holds the connection twice: as a counted interface, which keeps it alive as long
    // as the command, and as a typed pointer for its PGconn.
    return IPtr<IADPhysCommand>(new TPgCommand(IPtr<IADPhysConnection>(this), this));
  }

  bool InternalPing() override {
    if (!fConn || fApi.PQstatus(fConn.get()) != CONNECTION_OK) return false;
    // An empty query text makes a full round trip; a live server answers it with PGRES_EMPTY_QUERY
    // rather than an error.
    ResultPtr res = fApi.Own(fApi.PQexec(fConn.get(), ""));
    return res && fApi.PQresultStatus(res.get()) == PGRES_EMPTY_QUERY;
  }

  void InternalTxStart() override { Exec("BEGIN"); }
  void InternalTxCommit() override { Exec("COMMIT"); }
  void InternalTxRollback() override { Exec("ROLLBACK"); }

 private:
  void Exec(const char* sql) {
    PGconn* conn = Handle();
    ResultPtr res = fApi.Own(fApi.PQexec(conn, sql));
    if (!res || fApi.PQresultStatus(res.get()) != PGRES_COMMAND_OK) RaiseError(fApi, conn, res.get());
  }

  const TApi& fApi;
  ConnPtr fConn;
  uint64_t fStatementCount = 0;
};

// ---- command ------------------------------------------------------------------

void TPgCommand::InternalPrepare() {
  const TApi& api = fPg->Api();
  PGconn* conn = fPg->Handle();
  // Markers become $1, $2, ... and each parameter's type is fixed here. A 0 from ParamTypeOid
  // leaves that parameter's type for the server to infer.
  const TADRewrittenSQL sql = RewriteParamMarkers(CommandText(), Params(), TADMarkerStyle::DollarNumbered);
  std::vector<Oid> types;
  for (int i = 0; i < Params().Count(); ++i) types.push_back(ParamTypeOid(Params()[i].DataType()));
  std::string name = fPg->NewStatementName();
  ResultPtr res = api.Own(api.PQprepare(conn, name.c_str(), Utf16ToUtf8(sql.Text).c_str(),
                                        static_cast<int>(types.size()), types.data()));
  if (!res || api.PQresultStatus(res.get()) != PGRES_COMMAND_OK) RaiseError(api, conn, res.get());
  fName = std::move(name);
  fTypes = std::move(types);
}

void TPgCommand::Deallocate() noexcept {
  if (fName.empty()) return;
  // The name is cleared before anything is sent, so a second call does nothing, even when
  // DEALLOCATE is skipped or fails.
  const std::string name = std::exchange(fName, {});
  const TApi& api = fPg->Api();
  // Inside a failed transaction the server refuses DEALLOCATE; the statement
  // then ends with the connection.
  if (fPg->IsOpen() && api.PQstatus(fPg->Handle()) == CONNECTION_OK) {
    PGconn* conn = fPg->Handle();
    char* quoted = api.PQescapeIdentifier(conn, name.c_str(), name.size());
    if (quoted) {
      api.Own(api.PQexec(conn, ("DEALLOCATE " + std::string(quoted)).c_str()));
      api.PQfreemem(quoted);
    }
  }
}

TPgCommand::Bound TPgCommand::BindValues() {
  Bound b;
  const int n = static_cast<int>(fTypes.size());
  b.Params.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const TADParam& param = Params()[i];
    b.Params.push_back(BindParam(fTypes[static_cast<size_t>(i)], ResolveBindValue(param)));
  }
  // Pointers are taken only after every BoundParam is in place, and moving the vector on return
  // keeps its elements where they are, so the pointers stay valid. A null pointer is how libpq
  // receives SQL NULL; format 1 marks binary.
  for (const auto& p : b.Params) {
    b.Values.push_back(p.IsNull ? nullptr : p.Value.data());
    b.Lengths.push_back(static_cast<int>(p.Value.size()));
    b.Formats.push_back(p.Binary ? 1 : 0);
  }
  return b;
}

bool TPgCommand::InternalOpen() {
  const TApi& api = fPg->Api();
  PGconn* conn = fPg->Handle();
  const Bound b = BindValues();
  const int n = static_cast<int>(b.Values.size());
  // The final 0 asks for every result column as text, the form StoreText reads.
  if (!api.PQsendQueryPrepared(conn, fName.c_str(), n, b.Values.data(), b.Lengths.data(), b.Formats.data(), 0))
    RaiseError(api, conn, nullptr);
  fRunning = true;
  // Rows arrive one result each, so libpq never holds the whole result
  // beside the table it is copied into.
  api.PQsetSingleRowMode(conn);
  ResultPtr first = api.Own(api.PQgetResult(conn));
  const ExecStatusType status = first ? api.PQresultStatus(first.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_SINGLE_TUPLE) {
    fPending = std::move(first);
    return true;
  }
  // A final result: no more rows will come.
  Finish();
  // A query with no rows ends with one PGRES_TUPLES_OK result holding only the column
  // descriptions. It is kept so InternalDescribeColumns has something to read.
  if (status == PGRES_TUPLES_OK) {
    fPending = std::move(first);
    return true;
  }
  if (status == PGRES_COMMAND_OK || status == PGRES_EMPTY_QUERY) return false;
  RaiseError(api, conn, first.get());
}

void TPgCommand::InternalDescribeColumns(std::vector<TADDatSColumn>& aColumns) {
  const TApi& api = fPg->Api();
  // Reads the result InternalOpen kept, so it must run after an open that returned true and before
  // InternalFetch consumes that result.
  PGresult* res = fPending.get();
  const int n = api.PQnfields(res);
  aColumns.resize(static_cast<size_t>(n));
  fColumnTypes.resize(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) {
    TADDatSColumn& col = aColumns[static_cast<size_t>(c)];
    const Oid type = api.PQftype(res, c);
    const int mod = api.PQfmod(res, c);
    col.Name = Utf8ToUtf16(api.PQfname(res, c));
    col.DataType = ColumnDataType(type);
    // The type modifier is 4 more than the declared length: varchar(20) has 24, giving a Size of
    // 20. An undeclared length has -1 and sets no Size.
    if ((type == kVarcharOid || type == kBpcharOid) && mod >= 4) col.Size = static_cast<uint32_t>(mod - 4);
    // numeric(p,s) stores ((p << 16) | s) + 4. For numeric(10,2) that is 655366; minus 4 is
    // 655362, whose high half is 10 and low half 2.
    if (type == kNumericOid && mod >= 4) {
      col.Precision = static_cast<int16_t>(((mod - 4) >> 16) & 0xffff);
      col.Scale = static_cast<int16_t>((mod - 4) & 0xffff);
    }
    fColumnTypes[static_cast<size_t>(c)] = col.DataType;
  }
}

int64_t TPgCommand::AppendRows(TADDatSTable& aTable, PGresult* aRes) {
  const TApi& api = fPg->Api();
  const int rows = api.PQntuples(aRes), cols = api.PQnfields(aRes);
  for (int r = 0; r < rows; ++r) {
    // The row is added first because StoreText writes into the table's last row. A conversion
    // failure removes it again, so no half-filled row remains; NULL cells are never written.
    aTable.AppendRow();
    try {
      for (int c = 0; c < cols; ++c)
        if (!api.PQgetisnull(aRes, r, c))
          StoreText(aTable, c, fColumnTypes[static_cast<size_t>(c)], api.PQgetvalue(aRes, r, c),
                    api.PQgetlength(aRes, r, c));
    } catch (...) {
      aTable.RemoveLastRow();
      throw;
    }
  }
  return rows;
}

int64_t TPgCommand::InternalFetch(TADDatSTable& aTable, int64_t aMaxRows) {
  const TApi& api = fPg->Api();
  PGconn* conn = fPg->Handle();
  int64_t count = 0;
  // In single-row mode each pending result is one row, so count stops at aMaxRows exactly. A
  // PGRES_TUPLES_OK result kept by InternalOpen is appended whole.
  while (count < aMaxRows) {
    if (fPending) {
      ResultPtr res = std::move(fPending);
      count += AppendRows(aTable, res.get());
      continue;
    }
    if (!fRunning) break;
    ResultPtr res = api.Own(api.PQgetResult(conn));
    const ExecStatusType status = res ? api.PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE) {
      fPending = std::move(res);
    } else if (status == PGRES_TUPLES_OK) {
      // In single-row mode the rows end with a PGRES_TUPLES_OK result of no rows, which is dropped
      // here.
      Finish();  // the end of the rows
    } else {
      // The query failed midway, or the server went away.
      Finish();
      // Finish runs before the raise so the connection is idle again for the next statement.
      RaiseError(api, conn, res.get());
    }
  }
  return count;
}

void TPgCommand::Finish() noexcept {
  if (!fRunning) return;
  fRunning = false;
  if (!fPg->IsOpen()) return;
  const TApi& api = fPg->Api();
  PGconn* conn = fPg->Handle();
  while (PGresult* r = api.PQgetResult(conn)) api.PQclear(r);
}

void TPgCommand::Drain() noexcept {
  fPending.reset();
  if (fRunning && fPg->IsOpen()) {
    // Rows are still on their way: ask the server to stop sending them.
    const TApi& api = fPg->Api();
    // libpq sends the cancel request over a separate connection. Whether or not it arrives in
    // time, Finish then reads and discards whatever results are left.
    if (PGcancel* cancel = api.PQgetCancel(fPg->Handle())) {
      char err[256];
      api.PQcancel(cancel, err, sizeof err);
      api.PQfreeCancel(cancel);
    }
  }
  Finish();
}

// Whether a command tag ("INSERT 0 3", "UPDATE 2", "SELECT 5", "CREATE
// TABLE") names a statement that changes rows. A SELECT's count, and that of
// CREATE TABLE AS, FETCH, MOVE or COPY, is of rows read or made, not changed.
static bool ChangesRows(std::string_view aTag) {
  for (std::string_view verb : {"INSERT ", "UPDATE ", "DELETE ", "MERGE "})
    if (aTag.starts_with(verb)) return true;
  return false;
}

int64_t TPgCommand::InternalExecute() {
  const TApi& api = fPg->Api();
  PGconn* conn = fPg->Handle();
  const Bound b = BindValues();
  ResultPtr res = api.Own(api.PQexecPrepared(conn, fName.c_str(), static_cast<int>(b.Values.size()), b.Values.data(),
                                             b.Lengths.data(), b.Formats.data(), 0));
  const ExecStatusType status = res ? api.PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
    RaiseError(api, conn, res.get());
  if (!ChangesRows(api.PQcmdStatus(res.get()))) return 0;
  const char* tuples = api.PQcmdTuples(res.get());
  int64_t n = 0;
  // PQcmdTuples gives the count as text, "3" for "INSERT 0 3". Empty or unreadable text leaves n
  // at 0.
  std::from_chars(tuples, tuples + std::char_traits<char>::length(tuples), n);
  return n;
}

}  // namespace
}  // namespace pg

TADPhysPgDriverLink::TADPhysPgDriverLink(std::string aVendorLib)
    : TADPhysDriverLink(
          kPgDriverID, [vendorLib = std::move(aVendorLib)](const TADConnectionDefParams& aParams) {
            // The client library is loaded with the first connection.
            const pg::TApi& api = pg::LoadApi(vendorLib);
            return IPtr<IADPhysConnection>(new pg::TPgConnection(aParams, api));
          }) {}
