#pragma once
// The sqlite3 side of the "SQLite" driver: owners of the engine's handles and
// the one place a failed call becomes an exception. The engine is part of
// the program, so nothing is loaded at run time. sqlite3.h stays in the
// .cpp files.

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

struct DbDeleter {
  void operator()(sqlite3* db) const noexcept;
};
struct StmtDeleter {
  void operator()(sqlite3_stmt* stmt) const noexcept;
};
using DbPtr = std::unique_ptr<sqlite3, DbDeleter>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// The failure as EADDBEngineException: the database's text as SQLite gives
// it (of the connection, or of the result code without one), the extended
// result code as the native code, no SQLSTATE.
[[noreturn]] void RaiseError(sqlite3* db, int rc);
// Raises for any result but SQLITE_OK, SQLITE_ROW and SQLITE_DONE.
void Check(sqlite3* db, int rc);

}  // namespace sqlite
