#include "SQLiteClient.h"

#include <sqlite3.h>

#include <cstdio>

#include "ADError.h"

namespace sqlite {

void DbDeleter::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
void StmtDeleter::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

void RaiseError(sqlite3* db, int rc) {
  const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw EADDBEngineException(Utf8ToUtf16(text ? text : ""), db ? sqlite3_extended_errcode(db) : rc);
}

void Check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) RaiseError(db, rc);
}

int64_t MmapSize(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int64_t size = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA mmap_size", -1, &stmt, nullptr) == SQLITE_OK && stmt &&
      sqlite3_step(stmt) == SQLITE_ROW)
    size = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return size;
}

namespace {

void SetMmapSize(sqlite3* db, int64_t size) noexcept {
  char sql[48];
  std::snprintf(sql, sizeof sql, "PRAGMA mmap_size=%lld", static_cast<long long>(size));
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace

void TQueryMmap::Begin(sqlite3* db) {
  End(db);
  const int64_t before = MmapSize(db);
  if (before < 0 || before >= kQuerySize) return;
  SetMmapSize(db, kQuerySize);
  const int64_t during = MmapSize(db);
  if (during == before) return;  // the engine maps nothing
  fBefore = before;
  fDuring = during;
}

void TQueryMmap::End(sqlite3* db) noexcept {
  if (fDuring < 0) return;
  if (MmapSize(db) == fDuring) SetMmapSize(db, fBefore);
  fBefore = fDuring = -1;
}

}  // namespace sqlite
