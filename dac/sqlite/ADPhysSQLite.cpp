#include "ADPhysSQLite.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <string>

#include "ADDateTimeText.h"
#include "ADError.h"
#include "ADParamMarkers.h"
#include "ADPhysBase.h"
#include "SQLiteTypes.h"

namespace {

struct DbDeleter {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StmtDeleter {
  void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using DbPtr = std::unique_ptr<sqlite3, DbDeleter>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// The one place a failed call becomes an exception: the database's text as
// SQLite gives it, the extended result code as the native code.
[[noreturn]] void RaiseSQLiteError(sqlite3* db, int rc) {
  const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw EADDBEngineException(Utf8ToUtf16(text ? text : ""), db ? sqlite3_extended_errcode(db) : rc);
}

void Check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) RaiseSQLiteError(db, rc);
}

class TSQLiteConnection;

class TSQLiteCommand final : public TADPhysCommandBase {
 public:
  TSQLiteCommand(IPtr<IADPhysConnection> aConnection, sqlite3* aDb)
      : TADPhysCommandBase(std::move(aConnection)), fDb(aDb) {}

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
    fStepRc = sqlite3_step(fStmt.get());
    if (fStepRc != SQLITE_ROW && fStepRc != SQLITE_DONE) {
      const int rc = fStepRc;
      sqlite3_reset(fStmt.get());
      RaiseSQLiteError(fDb, rc);
    }
    if (sqlite3_column_count(fStmt.get()) == 0) {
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
      TSQLiteTypeInfo info = decl ? SQLiteDeclaredType(decl) : TSQLiteTypeInfo{};
      // Expressions, and declarations SQLite gives no type: the first row's
      // storage class (other rows keep their own, see ReadSQLiteCell).
      if (info.DataType == dtUnknown)
        info = SQLiteStorageType(fStepRc == SQLITE_ROW ? sqlite3_column_type(stmt, c) : SQLITE_NULL);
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
        for (int c = 0; c < n; ++c) ReadSQLiteCell(stmt, c, fReaders[static_cast<size_t>(c)], aTable);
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
        RaiseSQLiteError(fDb, rc);
      }
    }
    return fetched;
  }

  void InternalClose() noexcept override {
    sqlite3_reset(fStmt.get());
    fStepRc = SQLITE_DONE;
  }

  int64_t InternalExecute() override {
    Bind();
    sqlite3_stmt* stmt = fStmt.get();
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      sqlite3_reset(stmt);
      RaiseSQLiteError(fDb, rc);
    }
    const int64_t changed = sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes64(fDb);
    sqlite3_reset(stmt);
    return changed;
  }

 private:
  void Bind() {
    sqlite3_stmt* stmt = fStmt.get();
    sqlite3_reset(stmt);
    Check(fDb, sqlite3_clear_bindings(stmt));
    const TADParams& params = Params();
    const int count = std::min(params.Count(), sqlite3_bind_parameter_count(stmt));
    for (int i = 0; i < count; ++i) {
      const TADBindValue v = ResolveBindValue(params[i]);
      const int at = i + 1;  // "?N" carries the parameter's position
      int rc = SQLITE_OK;
      switch (v.Kind) {
        case TADBindKind::Null:
          rc = sqlite3_bind_null(stmt, at);
          break;
        case TADBindKind::Boolean:
        case TADBindKind::Integer:
          rc = sqlite3_bind_int64(stmt, at, v.Int);
          break;
        case TADBindKind::Float:
          rc = sqlite3_bind_double(stmt, at, v.Float);
          break;
        case TADBindKind::Date:
          rc = BindText(at, DateToISOText(v.Float));
          break;
        case TADBindKind::Time:
          rc = BindText(at, TimeToISOText(v.Float));
          break;
        case TADBindKind::DateTime:
          rc = BindText(at, DateTimeToISOText(v.Float));
          break;
        case TADBindKind::Decimal:
        case TADBindKind::Text:
          rc = BindText(at, Utf16ToUtf8(v.Text));
          break;
        case TADBindKind::Bytes:
          rc = sqlite3_bind_blob64(stmt, at, v.Bytes.data(), v.Bytes.size(), SQLITE_TRANSIENT);
          break;
      }
      Check(fDb, rc);
    }
  }

  int BindText(int at, const std::string& text) {
    return sqlite3_bind_text64(fStmt.get(), at, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }

  sqlite3* fDb;  // alive while the base holds the connection
  StmtPtr fStmt;
  int fStepRc = SQLITE_DONE;          // result of the last step of the open cursor
  std::vector<TADDataType> fReaders;  // column types of the open cursor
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

    int busyTimeout = 10000;
    if (Params().HasValue(u"BusyTimeout")) {
      const std::string text = Utf16ToUtf8(Params().Value(u"BusyTimeout"));
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), busyTimeout);
      if (ec != std::errc() || end != text.data() + text.size() || busyTimeout < 0)
        throw EADException(u"Invalid BusyTimeout \"" + Params().Value(u"BusyTimeout") +
                           u"\": give milliseconds as a whole number");
    }

    UnicodeString database = Params().Database();
    if (database.empty()) database = u":memory:";
    const std::string path = Utf16ToUtf8(database);
    sqlite3* db = nullptr;
    // A connection serves one thread at a time, so SQLite need not lock it.
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    DbPtr owned(db);  // sqlite3_open_v2 hands out a handle even when it fails
    if (rc != SQLITE_OK) RaiseSQLiteError(db, rc);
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

TADPhysSQLiteDriverLink::TADPhysSQLiteDriverLink()
    : TADPhysDriverLink(kSQLiteDriverID, [](const TADConnectionDefParams& aParams) {
        return IPtr<IADPhysConnection>(new TSQLiteConnection(aParams));
      }) {}
