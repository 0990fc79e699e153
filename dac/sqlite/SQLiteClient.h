#pragma once
// The sqlite3 side of the "SQLite" driver: owners of the engine's handles and
// the one place a failed call becomes an exception. The engine is part of
// the program, so nothing is loaded at run time. sqlite3.h stays in the
// .cpp files.

#include <cstdint>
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

// The first column of the first row of a statement (a PRAGMA); -1 when it
// cannot be read.
int64_t PragmaValue(sqlite3* db, const char* sql);
// The connection's PRAGMA mmap_size; -1 when it cannot be read.
int64_t MmapSize(sqlite3* db);

// While a query runs, the database file is read through a memory map (with
// the default page cache, far smaller than a playout database, a long query
// reads most pages several times) and the engine's temporary storage, for
// sorting and for the indexes it makes for a join, is kept in memory rather
// than in temporary files (the latter only on a connection without
// temporary tables, which a change would drop). End gives the connection
// its own settings back, except one the statement changed itself. Failures
// change nothing: the query then runs as it would have.
class TQueryStorage {
 public:
  // As large as the engine allows; it maps no more than the file holds.
  static constexpr int64_t kMmapSize = int64_t{1} << 40;
  static constexpr int64_t kTempStoreMemory = 2;

  void Begin(sqlite3* db);
  void End(sqlite3* db) noexcept;

 private:
  struct TSetting {
    int64_t Before = -1;
    int64_t During = -1;  // -1: nothing to give back
  };
  TSetting fMmap;
  TSetting fTempStore;
};

}  // namespace sqlite
