#include "SQLiteClient.h"

#include <sqlite3.h>

#include <cstdio>

#include "ADError.h"

namespace sqlite {

void DbDeleter::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
void StmtDeleter::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

void RaiseError(sqlite3* db, int rc) {
  // With a connection, both text and code come from its last error; without one, only the result
  // code's generic text is available.
  const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw EADDBEngineException(Utf8ToUtf16(text ? text : ""), db ? sqlite3_extended_errcode(db) : rc);
}

void Check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) RaiseError(db, rc);
}

int64_t PragmaValue(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t value = -1;
  // A failed prepare, an empty statement or no row all leave -1; sqlite3_finalize accepts null, so
  // cleanup runs in every case.
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && stmt && sqlite3_step(stmt) == SQLITE_ROW)
    value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

int64_t MmapSize(sqlite3* db) { return PragmaValue(db, "PRAGMA mmap_size"); }

namespace {

void SetPragma(sqlite3* db, const char* name, int64_t value) noexcept {
  char sql[64];
  std::snprintf(sql, sizeof sql, "PRAGMA %s=%lld", name, static_cast<long long>(value));
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Changing where temporary storage lives drops the connection's temporary
// tables: only a connection without any has it changed.
bool NoTemporaryObjects(sqlite3* db) { return PragmaValue(db, "SELECT count(*) FROM sqlite_temp_master") == 0; }

}  // namespace

void TQueryStorage::Begin(sqlite3* db) {
  End(db);
  const int64_t mmapBefore = MmapSize(db);
  // If the engine caps or refuses the size, the read-back equals the old value and nothing is
  // recorded, e.g. before 0, during 0 leaves fMmap empty.
  if (mmapBefore >= 0 && mmapBefore < kMmapSize) {
    SetPragma(db, "mmap_size", kMmapSize);
    const int64_t during = MmapSize(db);
    if (during != mmapBefore) fMmap = {mmapBefore, during};  // else the engine maps nothing
  }
  const int64_t tempBefore = PragmaValue(db, "PRAGMA temp_store");
  if (tempBefore >= 0 && tempBefore != kTempStoreMemory && NoTemporaryObjects(db)) {
    SetPragma(db, "temp_store", kTempStoreMemory);
    const int64_t during = PragmaValue(db, "PRAGMA temp_store");
    if (during != tempBefore) fTempStore = {tempBefore, during};
  }
}

void TQueryStorage::End(sqlite3* db) noexcept {
  // A value the statement changed itself no longer matches During and is kept; temp_store also
  // waits until no temporary tables exist.
  if (fMmap.During >= 0 && MmapSize(db) == fMmap.During) SetPragma(db, "mmap_size", fMmap.Before);
  if (fTempStore.During >= 0 && PragmaValue(db, "PRAGMA temp_store") == fTempStore.During && NoTemporaryObjects(db))
    SetPragma(db, "temp_store", fTempStore.Before);
  // Clears both records, so a second End, or Begin's opening End, restores nothing.
  fMmap = fTempStore = {};
}

}  // namespace sqlite
