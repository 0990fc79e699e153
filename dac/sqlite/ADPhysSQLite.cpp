#include "ADPhysSQLite.h"

#include <sqlite3.h>

#include <string>

#include "ADError.h"
#include "ADParamMarkers.h"
#include "ADPhysBase.h"
#include "SQLiteClient.h"
#include "SQLiteTypes.h"

namespace sqlite {
namespace {

class TSQLiteConnection;

class TSQLiteCommand final : public TADPhysCommandBase {
 public:
  TSQLiteCommand(IPtr<IADPhysConnection> aConnection, sqlite3* aDb)
      : TADPhysCommandBase(std::move(aConnection)), fDb(aDb) {}
  // A command dropped while its cursor is open gives the settings back too.
  ~TSQLiteCommand() override {
    fStmt.reset();
    fQueryStorage.End(fDb);
  }

 protected:
  void InternalPrepare() override {
    const TADRewrittenSQL sql = RewriteParamMarkers(CommandText(), Params(), TADMarkerStyle::QuestionNumbered);
    const std::string text = Utf16ToUtf8(sql.Text);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(fDb, text.c_str(), static_cast<int>(text.size()) + 1, &stmt, nullptr);
    StmtPtr owned(stmt);
    Check(fDb, rc);
    // A text of blanks or comments compiles to no statement.
    if (!owned) throw EADException(u"Command text must not be empty");
    fStmt = std::move(owned);
  }

  void InternalUnprepare() noexcept override { fStmt.reset(); }

  bool InternalOpen() override {
    Bind();
    // A statement without result columns is no query to set storage up for.
    const bool query = sqlite3_column_count(fStmt.get()) > 0;
    if (query) fQueryStorage.Begin(fDb);
    fStepRc = sqlite3_step(fStmt.get());
    if (fStepRc != SQLITE_ROW && fStepRc != SQLITE_DONE) {
      const int rc = fStepRc;
      sqlite3_reset(fStmt.get());
      fQueryStorage.End(fDb);
      RaiseError(fDb, rc);
    }
    if (!query) {
      sqlite3_reset(fStmt.get());
      return false;
    }
    return true;
  }

  void InternalDescribeColumns(std::vector<TADDatSColumn>& aColumns) override {
    sqlite3_stmt* stmt = fStmt.get();
    const int n = sqlite3_column_count(stmt);
    aColumns.resize(static_cast<size_t>(n));
    fReaders.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
      auto& col = aColumns[static_cast<size_t>(c)];
      const char* name = sqlite3_column_name(stmt, c);
      col.Name = Utf8ToUtf16(name ? name : "");
      const char* decl = sqlite3_column_decltype(stmt, c);
      TTypeInfo info = decl ? DeclaredType(decl) : TTypeInfo{};
      // Expressions, and declarations SQLite gives no type: the first row's
      // storage class (other rows keep their own, see ReadSQLiteCell).
      if (info.DataType == dtUnknown)
        info = StorageType(fStepRc == SQLITE_ROW ? sqlite3_column_type(stmt, c) : SQLITE_NULL);
      col.DataType = info.DataType;
      col.Size = info.Size;
      col.Precision = info.Precision;
      col.Scale = info.Scale;
      fReaders[static_cast<size_t>(c)] = info.DataType;
    }
  }

  int64_t InternalFetch(TADDatSTable& aTable, int64_t aMaxRows) override {
    sqlite3_stmt* stmt = fStmt.get();
    const int n = static_cast<int>(fReaders.size());
    int64_t fetched = 0;
    while (fetched < aMaxRows && fStepRc == SQLITE_ROW) {
      aTable.AppendRow();
      try {
        for (int c = 0; c < n; ++c) ReadCell(stmt, c, fReaders[static_cast<size_t>(c)], aTable);
      } catch (...) {
        aTable.RemoveLastRow();
        throw;
      }
      ++fetched;
      fStepRc = sqlite3_step(stmt);
      if (fStepRc != SQLITE_ROW && fStepRc != SQLITE_DONE) {
        const int rc = fStepRc;
        sqlite3_reset(stmt);
        fStepRc = SQLITE_DONE;
        RaiseError(fDb, rc);
      }
    }
    return fetched;
  }

  void InternalClose() noexcept override {
    sqlite3_reset(fStmt.get());
    fStepRc = SQLITE_DONE;
    fQueryStorage.End(fDb);
  }

  int64_t InternalExecute() override {
    Bind();
    sqlite3_stmt* stmt = fStmt.get();
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE
    // until another one completes, so after a CREATE, DROP, ALTER or SELECT
    // it still names the rows of an earlier statement. The total moves only
    // when this run changed rows.
    const int64_t totalBefore = sqlite3_total_changes64(fDb);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      sqlite3_reset(stmt);
      RaiseError(fDb, rc);
    }
    const int64_t changed = sqlite3_total_changes64(fDb) != totalBefore ? sqlite3_changes64(fDb) : 0;
    sqlite3_reset(stmt);
    return changed;
  }

 private:
  void Bind() {
    sqlite3_reset(fStmt.get());
    Check(fDb, sqlite3_clear_bindings(fStmt.get()));
    BindParams(fDb, fStmt.get(), Params());
  }

  sqlite3* fDb;  // alive while the base holds the connection
  StmtPtr fStmt;
  int fStepRc = SQLITE_DONE;          // result of the last step of the open cursor
  std::vector<TADDataType> fReaders;  // column types of the open cursor
  TQueryStorage fQueryStorage;
};

class TSQLiteConnection final : public TADPhysConnectionBase {
 public:
  explicit TSQLiteConnection(const TADConnectionDefParams& aParams)
      : TADPhysConnectionBase(kSQLiteDriverID, aParams) {}

 protected:
  void InternalConnect() override {
    int flags;
    const UnicodeString mode = Params().Value(u"OpenMode");
    if (mode.empty() || SameTextAZ(mode, u"CreateUTF8") || SameTextAZ(mode, u"CreateUTF16"))
      flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    else if (SameTextAZ(mode, u"ReadWrite"))
      flags = SQLITE_OPEN_READWRITE;
    else if (SameTextAZ(mode, u"ReadOnly"))
      flags = SQLITE_OPEN_READONLY;
    else
      throw EADException(u"Invalid OpenMode \"" + mode + u"\": use CreateUTF8, CreateUTF16, ReadWrite or ReadOnly");

    int32_t busyTimeout = 10000;
    if (Params().HasValue(u"BusyTimeout") && !TryStrToWholeNumber(Params().Value(u"BusyTimeout"), busyTimeout))
      throw EADException(u"Invalid BusyTimeout \"" + Params().Value(u"BusyTimeout") +
                         u"\": give milliseconds as a whole number");

    UnicodeString database = Params().Database();
    if (database.empty()) database = u":memory:";
    const std::string path = Utf16ToUtf8(database);
    sqlite3* db = nullptr;
    // A connection serves one thread at a time, so SQLite need not lock it.
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    DbPtr owned(db);  // sqlite3_open_v2 hands out a handle even when it fails
    if (rc != SQLITE_OK) RaiseError(db, rc);
    sqlite3_extended_result_codes(db, 1);
    Check(db, sqlite3_busy_timeout(db, busyTimeout));
    fDb = std::move(owned);
  }

  void InternalDisconnect() noexcept override { fDb.reset(); }

  IPtr<IADPhysCommand> InternalCreateCommand() override {
    return IPtr<IADPhysCommand>(new TSQLiteCommand(IPtr<IADPhysConnection>(this), fDb.get()));
  }

  bool InternalPing() override { return fDb != nullptr; }
  void InternalTxStart() override { Exec("BEGIN"); }
  void InternalTxCommit() override { Exec("COMMIT"); }
  void InternalTxRollback() override { Exec("ROLLBACK"); }

 private:
  void Exec(const char* sql) { Check(fDb.get(), sqlite3_exec(fDb.get(), sql, nullptr, nullptr, nullptr)); }

  DbPtr fDb;
};

}  // namespace
}  // namespace sqlite

TADPhysSQLiteDriverLink::TADPhysSQLiteDriverLink()
    : TADPhysDriverLink(kSQLiteDriverID, [](const TADConnectionDefParams& aParams) {
        return IPtr<IADPhysConnection>(new sqlite::TSQLiteConnection(aParams));
      }) {}
