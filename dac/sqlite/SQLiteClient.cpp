#include "SQLiteClient.h"

#include <sqlite3.h>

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

}  // namespace sqlite
