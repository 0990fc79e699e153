/*
 * Wraps a physical connection, its commands and fetched tables in three interface-counted objects:
 * a connection creates statements from SQL text, a statement binds parameters by 1-based index or
 * by name and runs, and a query copies its rows into a table owned by a result set. Result sets
 * read cells by 1-based column at a cursor that starts before the first row, so First or Next
 * comes before any getter. The typed getters try the table's direct readers and fall back to the
 * Variant converters. Driver links for three databases are created and destroyed by explicit
 * calls.
 */
#include "SimpleSQL.h"

#include "mssql/ADPhysMSSQL.h"
#include "pg/ADPhysPG.h"
#include "sqlite/ADPhysSQLite.h"
#include "VarConv.h"

// ---------------------------------------------------------------------------
// Result set

TSQLResultSet::TSQLResultSet(std::unique_ptr<TADDatSTable> iTable)
    : fTable(std::move(iTable)), fCount(fTable->RowCount()), fCurrentRow(-1) {}

TSQLResultSet::~TSQLResultSet() = default;  // frees the table with its rows

// The cursor moves to row 0 even for an empty table; the result reports whether that row exists.
bool TSQLResultSet::First() {
  fCurrentRow = 0;
  return fCount > 0;
}

bool TSQLResultSet::Next() {
  // The cursor is never clamped; stop counting where the int would overflow.
  if (fCurrentRow < INT32_MAX) ++fCurrentRow;
  // With the cursor starting at -1, Next without First moves to row 0, so a loop of Next calls
  // alone visits every row.
  return fCurrentRow < fCount;
}

namespace {
// Columns are 1-based; 0 or any negative number becomes -1, which is passed on to the table as it
// is.
int ColumnIndex(int32_t iColumn) { return iColumn >= 1 ? iColumn - 1 : -1; }
}  // namespace

Variant TSQLResultSet::ColumnValue(int32_t iColumn) const {
  const TADDatSRow row = fTable->Rows()[fCurrentRow];  // row check first
  return row.GetData(ColumnIndex(iColumn));
}

// The whole cell is read as a Variant to test it; an Empty cell is not reported as Null.
bool TSQLResultSet::IsNull(const int32_t iColumn) { return ColumnValue(iColumn).IsNull(); }

Variant TSQLResultSet::GetValue(const int32_t iColumn) { return ColumnValue(iColumn); }

// The typed getters read the common cells straight from the table; the
// others, and every conversion that can fail, go through the Variant.
UnicodeString TSQLResultSet::GetString(const int32_t iColumn) {
  UnicodeString text;
  // The table's direct reader is tried first; only when it declines is the cell read as a Variant
  // and converted, with Empty and Null giving empty text.
  if (fTable->TryReadText(fCurrentRow, ColumnIndex(iColumn), text)) return text;
  const Variant v = ColumnValue(iColumn);
  return v.IsEmptyOrNull() ? UnicodeString() : VarToUnicodeString(v);
}

int32_t TSQLResultSet::GetInt(const int32_t iColumn) {
  int32_t value = 0;
  // Same fast path; Null and Empty read as 0, other cells go through VarToInteger and may raise
  // its overflow or cast failures.
  if (fTable->TryReadInteger(fCurrentRow, ColumnIndex(iColumn), value)) return value;
  const Variant v = ColumnValue(iColumn);
  return v.IsEmptyOrNull() ? 0 : VarToInteger(v);
}

double TSQLResultSet::GetFloat(const int32_t iColumn) {
  double value = 0.0;
  if (fTable->TryReadDouble(fCurrentRow, ColumnIndex(iColumn), value)) return value;
  const Variant v = ColumnValue(iColumn);
  return v.IsEmptyOrNull() ? 0.0 : VarToDouble(v);
}

// All three read the cell as a date-time number through GetFloat, so on the slow path a time-stamp
// cell goes through SQLTimeStampToDateTime.
TDateTime TSQLResultSet::GetDate(const int32_t iColumn) { return GetFloat(iColumn); }
TDateTime TSQLResultSet::GetTime(const int32_t iColumn) { return GetFloat(iColumn); }
TDateTime TSQLResultSet::GetTimestamp(const int32_t iColumn) { return GetFloat(iColumn); }

RawByteString TSQLResultSet::GetBinaryStream(const int32_t iColumn) {
  // Binary cells have no fast path: the cell is always read as a Variant, and a byte array gives
  // its bytes unchanged.
  const Variant v = ColumnValue(iColumn);
  return v.IsEmptyOrNull() ? RawByteString() : VarToRawByteString(v);
}

// ---------------------------------------------------------------------------
// Prepared statement

TSQLPreparedStatement::TSQLPreparedStatement(IPtr<IADPhysCommand> iCommand) : fCommand(std::move(iCommand)) {}

// The name is looked up in the command's parameter list; an unknown name raises Exception with the
// name appended.
TADParam& TSQLPreparedStatement::GetParamByName(const UnicodeString& iName) {
  if (TADParam* param = fCommand->GetParams().FindParam(iName)) return *param;
  throw Exception(u"Invalid param: " + iName);
}

TADParam& TSQLPreparedStatement::GetParamByIndex(int32_t iIndex) {
  TADParams& params = fCommand->GetParams();
  // Widened before subtracting so that INT32_MIN cannot overflow; index 1 is the first parameter.
  const int64_t index = static_cast<int64_t>(iIndex) - 1;
  if (index < 0 || index >= params.Count()) throw EArgumentOutOfRangeException();
  return params.Items(static_cast<int>(index));
}

// Each index setter resolves the parameter first, so an out-of-range index raises before any value
// is set.
void TSQLPreparedStatement::SetValue(int32_t iIndex, Variant iValue) { GetParamByIndex(iIndex).SetValue(iValue); }
void TSQLPreparedStatement::SetInt(int32_t iIndex, int32_t iValue) { GetParamByIndex(iIndex).SetAsInteger(iValue); }
void TSQLPreparedStatement::SetString(int32_t iIndex, UnicodeString iValue) {
  GetParamByIndex(iIndex).SetAsString(iValue);
}
void TSQLPreparedStatement::SetDate(int32_t iIndex, TDateTime iValue) { GetParamByIndex(iIndex).SetAsDate(iValue); }
void TSQLPreparedStatement::SetTime(int32_t iIndex, TDateTime iValue) { GetParamByIndex(iIndex).SetAsTime(iValue); }
void TSQLPreparedStatement::SetTimestamp(int32_t iIndex, TDateTime iValue) {
  GetParamByIndex(iIndex).SetAsDateTime(iValue);
}
void TSQLPreparedStatement::SetFloat(int32_t iIndex, double iValue) { GetParamByIndex(iIndex).SetAsFloat(iValue); }
void TSQLPreparedStatement::SetBinaryStream(int32_t iIndex, RawByteString iValue) {
  GetParamByIndex(iIndex).SetAsBlob(iValue);
}

void TSQLPreparedStatement::SetValueByName(UnicodeString iName, Variant iValue) {
  GetParamByName(iName).SetValue(iValue);
}
void TSQLPreparedStatement::SetIntByName(UnicodeString iName, int32_t iValue) {
  GetParamByName(iName).SetAsInteger(iValue);
}
void TSQLPreparedStatement::SetStringByName(UnicodeString iName, UnicodeString iValue) {
  GetParamByName(iName).SetAsString(iValue);
}
void TSQLPreparedStatement::SetDateByName(UnicodeString iName, TDateTime iValue) {
  GetParamByName(iName).SetAsDate(iValue);
}
void TSQLPreparedStatement::SetTimeByName(UnicodeString iName, TDateTime iValue) {
  GetParamByName(iName).SetAsTime(iValue);
}
void TSQLPreparedStatement::SetTimestampByName(UnicodeString iName, TDateTime iValue) {
  GetParamByName(iName).SetAsDateTime(iValue);
}
void TSQLPreparedStatement::SetFloatByName(UnicodeString iName, double iValue) {
  GetParamByName(iName).SetAsFloat(iValue);
}
void TSQLPreparedStatement::SetBinaryStreamByName(UnicodeString iName, RawByteString iValue) {
  GetParamByName(iName).SetAsBlob(iValue);
}

void TSQLPreparedStatement::SetNull(int32_t iIndex, TFieldType iFieldType) {
  TADParam& param = GetParamByIndex(iIndex);
  // The data type is set before the Null value, so the parameter carries a declared type even
  // without a value.
  param.SetDataType(iFieldType);
  param.SetValue(Variant::Null());
}

void TSQLPreparedStatement::SetNullByName(UnicodeString iName, TFieldType iFieldType) {
  TADParam& param = GetParamByName(iName);
  param.SetDataType(iFieldType);
  param.SetValue(Variant::Null());
}

void TSQLPreparedStatement::PrepareOnce() {
  if (fIsPrepared) return;
  fCommand->Prepare(UnicodeString(), true);
  // The flag is set only after Prepare returns, so a failed preparation is tried again on the next
  // execution.
  fIsPrepared = true;
}

IPtr<ISQLResultSet> TSQLPreparedStatement::ExecuteQueryPrepared() {
  PrepareOnce();
  // Open runs before the try block, so a failure in Open itself raises without the Close below.
  fCommand->Open(true);
  IPtr<ISQLResultSet> result;
  try {
    // A failure below frees the table (unwinding) before the close runs.
    auto table = std::make_unique<TADDatSTable>();
    // Define lays out the columns in the new table and Fetch fills it; the result set takes
    // ownership of the table, so the command can be closed right after.
    fCommand->Define(*table, mmReset);
    fCommand->Fetch(*table, true, false);
    result = IPtr<ISQLResultSet>(new TSQLResultSet(std::move(table)));
  } catch (...) {
    // The command is closed on both the failing and the normal path before the result leaves.
    fCommand->Close();
    throw;
  }
  fCommand->Close();
  return result;
}

int32_t TSQLPreparedStatement::ExecuteUpdatePrepared() {
  PrepareOnce();
  fCommand->Execute(0, 0, false);
  // Gives the affected-row count the command reports after Execute.
  return fCommand->GetRowsAffected();
}

// ---------------------------------------------------------------------------
// Connection

TSQLConnection::TSQLConnection(const UnicodeString& iConnectionString) {
  // The manager is activated before any connection is created from it, and the connection is
  // opened before its transaction object is taken.
  ADPhysManager()->Activate();
  fInternalConnection = ADPhysManager()->CreateConnection(iConnectionString, true);
  fInternalConnection->Open();
  fTransaction = fInternalConnection->GetTransaction();
}

TSQLConnection::~TSQLConnection() {
  // The transaction reference is released before the connection's, the reverse of the order they
  // were obtained in.
  fTransaction = nullptr;
  fInternalConnection = nullptr;
}

IPtr<ISQLPreparedStatement> TSQLConnection::PrepareStatement(UnicodeString iSQL) {
  // Each statement gets its own command from this connection; the SQL is only stored here and is
  // prepared on first execution.
  IPtr<IADPhysCommand> command = fInternalConnection->CreateCommand();
  command->SetCommandText(iSQL);
  return IPtr<ISQLPreparedStatement>(new TSQLPreparedStatement(command));
}

bool TSQLConnection::PingServer() { return fInternalConnection->Ping(); }
// All three transaction calls go through the one transaction object taken at construction.
void TSQLConnection::BeginTransaction() { fTransaction->StartTransaction(); }
void TSQLConnection::CommitTransaction() { fTransaction->Commit(); }
void TSQLConnection::RollbackTransaction() { fTransaction->Rollback(); }

IPtr<ISQLConnection> CreateSQLConnection(UnicodeString iConnectionString) {
  // The new connection is handed out through the interface pointer, which holds it from here on.
  return IPtr<ISQLConnection>(new TSQLConnection(iConnectionString));
}

// ---------------------------------------------------------------------------
// Driver links: one per database driver, registered from program start to
// program end.

namespace {
// The three links live at file scope; a non-null SQLite link marks all three as created.
std::unique_ptr<TADPhysSQLiteDriverLink> SQLiteDriverLink;
std::unique_ptr<TADPhysPgDriverLink> PgDriverLink;
std::unique_ptr<TADPhysMSSQLDriverLink> MSSQLDriverLink;
}  // namespace

void InitializeDriverLinks() {
  // A second call does nothing, since all three links are created together.
  if (SQLiteDriverLink) return;
  SQLiteDriverLink = std::make_unique<TADPhysSQLiteDriverLink>();
  PgDriverLink = std::make_unique<TADPhysPgDriverLink>();
  MSSQLDriverLink = std::make_unique<TADPhysMSSQLDriverLink>();
}

void FinalizeDriverLinks() {
  // Resetting destroys each link; afterwards InitializeDriverLinks can create them again.
  SQLiteDriverLink.reset();
  PgDriverLink.reset();
  MSSQLDriverLink.reset();
}
