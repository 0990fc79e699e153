// Times the export run without the report box (connect, query, fetch, lines,
// encode, write "output.txt") next to the database's own command-line tool
// writing the same play-log query into a file, and next to the engine floor:
// the query stepped and its typed columns read, nothing else.
//
//   export_bench [--runs N] [--dir DIR] [--pg HOST:PORT[:USER] | --no-pg] [plays ...]
//
//   plays      SQLite databases of that many plays; default 10000 100000 1000000
//   --runs N   paired runs per size (default 3); medians are printed
//   --dir DIR  keep the generated databases in DIR and use them again next
//              time (default: a temporary folder, removed at the end)
//   --pg ...   the PostgreSQL server for the 1,000,000-play case; without it a
//              throwaway server is started with scripts/pg-test-server.sh
//   --no-pg    no PostgreSQL case
//
// Every measurement runs in a child process of its own. Memory is the growth
// of the child's peak resident memory over its resident memory just before
// the run, divided by the size of the report file.

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ExportRun.h"
#include "SimpleSQLInterface.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// The generated play log: a year of plays of a station playing 20,000 items
// with the usual attributes. The same rows go to SQLite and to PostgreSQL.

struct TSink {
  // Each sink fills all three members before calling Generate, which calls every one of them:
  // MakeSQLiteDatabase binds them to prepared inserts, MakePgDatabase writes them as CSV lines.
  std::function<void(int idx, const std::string& artist, const std::string& title, double duration)> Item;
  std::function<void(int item, const std::string& name, const std::string& value)> Attribute;
  std::function<void(const char* when, int item, double duration, int station)> Play;
};

// Writes 20,000 items first, then four attributes for each item, then the plays. The generator has
// the fixed seed 42 and is drawn in the same order on every call, so two calls with the same plays
// give identical rows. The SQLite and PostgreSQL databases of one size therefore hold the same
// data.
void Generate(int plays, const TSink& sink) {
  std::mt19937 rng(42);
  const int items = 20000;
  for (int i = 1; i <= items; ++i) {
    // Artists repeat every 3,000 items, so item 3001 has the artist of item 1.
    const std::string artist = "Künstler Nummer " + std::to_string(i % 3000);
    // Only items whose number divides by 7 (7, 14, 21, ...) get the " (Radio Edit)" suffix.
    const std::string title = "Titel eines Liedes Nr. " + std::to_string(i) + (i % 7 ? "" : " (Radio Edit)");
    // A whole number of seconds from 120 to 419, since rng() % 300 is 0..299.
    sink.Item(i, artist, title, 120 + rng() % 300);
  }
  for (int i = 1; i <= items; ++i) {
    // The values cycle with the item number; for example, item 905 has the composer of item 5 (905
    // % 900 = 5).
    const std::string values[4][2] = {{"Komponist", "Komponistin " + std::to_string(i % 900)},
                                      {"Labelcode", std::to_string(10000 + i % 500)},
                                      {"Label", "Plattenfirma " + std::to_string(i % 200)},
                                      {"ISRC", "DEA12" + std::to_string(3000000 + i)}};
    for (const auto& kv : values) sink.Attribute(i, kv[0], kv[1]);
  }
  // 31,536,000 seconds; the plays are spread evenly over this span.
  const long long yearSeconds = 365LL * 86400;
  for (int p = 0; p < plays; ++p) {
    // The multiplication comes before the division, in 64 bits, so rounding does not add up over
    // the plays. With 1,000,000 plays, play 2 starts 2 * 31,536,000 / 1,000,000 = 63 seconds after
    // play 0. The largest product, about 3.2e13, fits easily.
    const long long t = 1735689600LL + static_cast<long long>(p) * yearSeconds / plays;  // from 2025-01-01
    char when[32];
    const time_t tt = static_cast<time_t>(t);
    tm g{};
    // gmtime_r gives UTC, so the text does not depend on the machine's time zone.
    gmtime_r(&tt, &g);
    // The 19-character "YYYY-MM-DD HH:MM:SS" text fits the 32-byte buffer; TimestampText later
    // parses this form.
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &g);
    // 1..20000, the same range as the item indexes, so every play names an existing item.
    const int item = 1 + static_cast<int>(rng() % items);
    // Tenths of a second from 30.0 to 329.9, since rng() % 3000 is 0..2999.
    const double duration = 30 + (rng() % 3000) / 10.0;
    // Plays 0, 20, 40, ... go to station 2 and all others to station 1.
    sink.Play(when, item, duration, p % 20 == 0 ? 2 : 1);
  }
}

// Any failing statement prints SQLite's message and ends the whole process with status 1. Callers
// therefore never check a result.
void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    std::exit(1);
  }
}

// Builds the file at path + ".new" and renames it only at the end. An interrupted build never
// leaves a half-filled file at path that main's fs::exists check would reuse on a later --dir run.
void MakeSQLiteDatabase(const std::string& path, int plays) {
  const std::string building = path + ".new";
  // Clears a leftover from an earlier, interrupted build.
  fs::remove(building);
  sqlite3* db = nullptr;
  if (sqlite3_open(building.c_str(), &db) != SQLITE_OK) std::exit(1);
  // Journal and synchronous writes are turned off, and the load runs in one transaction. The
  // tables are created without indexes; the indexes are added after the load.
  Exec(db,
       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
       "CREATE TABLE config(name VARCHAR(64), value VARCHAR(64));"
       "INSERT INTO config VALUES('schemaversion','20');"
       "CREATE TABLE items(idx INTEGER PRIMARY KEY, artist VARCHAR(200), title VARCHAR(200), duration REAL);"
       "CREATE TABLE item_attributes(item INTEGER, name VARCHAR(64), value VARCHAR(200));"
       "CREATE TABLE playlistlog(starttime TIMESTAMP, item INTEGER, duration REAL, station INTEGER);");
  sqlite3_stmt *item = nullptr, *attribute = nullptr, *play = nullptr;
  // The statements are prepared once and reused for every row by bind, step and reset.
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?,?,?,?)", -1, &item, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO item_attributes VALUES(?,?,?)", -1, &attribute, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO playlistlog VALUES(?,?,?,?)", -1, &play, nullptr);
  TSink sink;
  sink.Item = [&](int idx, const std::string& artist, const std::string& title, double duration) {
    sqlite3_bind_int(item, 1, idx);
    // SQLITE_TRANSIENT makes SQLite copy the text, because the strings die when Generate's loop
    // moves on.
    sqlite3_bind_text(item, 2, artist.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(item, 3, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(item, 4, duration);
    sqlite3_step(item);
    // The reset lets the next row bind new values to the same statement.
    sqlite3_reset(item);
  };
  sink.Attribute = [&](int it, const std::string& name, const std::string& value) {
    sqlite3_bind_int(attribute, 1, it);
    sqlite3_bind_text(attribute, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(attribute, 3, value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(attribute);
    sqlite3_reset(attribute);
  };
  sink.Play = [&](const char* when, int it, double duration, int station) {
    sqlite3_bind_text(play, 1, when, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(play, 2, it);
    sqlite3_bind_double(play, 3, duration);
    sqlite3_bind_int(play, 4, station);
    sqlite3_step(play);
    sqlite3_reset(play);
  };
  Generate(plays, sink);
  sqlite3_finalize(item);
  sqlite3_finalize(attribute);
  sqlite3_finalize(play);
  // The indexes are built in one pass over the loaded rows. COMMIT closes the BEGIN above, and
  // ANALYZE gives the query planner statistics like those of a used database.
  Exec(db,
       "CREATE INDEX ia_item_name ON item_attributes(item, name);"
       "CREATE INDEX pl_starttime ON playlistlog(starttime);"
       "COMMIT; ANALYZE;");
  sqlite3_close(db);
  // The finished file appears at path only now.
  fs::rename(building, path);
}

// ---------------------------------------------------------------------------
// Child processes and what they report.

struct TChildResult {
  // Wall time of fn alone, without the fork or the process exit.
  double seconds = 0;
  double growthMiB = 0;  // peak resident memory over the resident memory before
  // Stays false in the parent when the pipe did not deliver a whole result.
  bool ok = false;
};

// A key matches only when a ':' follows it, so "VmRSS" cannot match a longer key. atol skips the
// spaces and stops at " kB".
long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return 0;
}

// Runs fn in a child process; its wall time and memory growth.
TChildResult InChild(const std::function<bool()>& fn) {
  int fds[2];
  // The pipe carries the child's TChildResult back as raw bytes. Both ends run the same binary, so
  // the layout matches.
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The peak starts again from here: what the parent held is no growth.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    // Read after the peak reset, so the growth counts only what fn adds. For example, a peak of
    // 512,000 KiB over 102,400 KiB before is 400 MiB.
    const long before = StatusKiB("VmRSS");
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = fn();
    TChildResult r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.growthMiB = static_cast<double>(StatusKiB("VmHWM") - before) / 1024.0;
    r.ok = ok;
    if (write(fds[1], &r, sizeof r) != sizeof r) _exit(1);
    // _exit skips stdio flushing, so output still buffered in the parent's copied stdout is not
    // printed a second time by the child.
    _exit(0);
  }
  close(fds[1]);
  TChildResult r;
  // If the child dies before writing, read returns fewer bytes and the default result has ok
  // false.
  if (read(fds[0], &r, sizeof r) != sizeof r) r.ok = false;
  close(fds[0]);
  int status = 0;
  // Waiting reaps each child, so runs do not leave zombies behind.
  waitpid(pid, &status, 0);
  return r;
}

// Boxes that nobody has to close.
class TSilentBoxes final : public IMessageBoxes {
 public:
  // Empty bodies let RunExport go on without waiting for anyone to close a box.
  void ShowMessage(const UnicodeString&, const UnicodeString&) override {}
  void ShowError(const UnicodeString&, const UnicodeString&) override {}
  void ShowReport(const UnicodeString&, const TStringList&) override {}
};

// Runs the export as the program does and writes outputFile. Returns false when RunExport throws a
// std::exception.
bool Export(const std::string& connectionString, const std::string& outputFile) {
  // The driver links are set up before RunExport and finalized after a successful run.
  InitializeDriverLinks();
  TExportRequest request;
  request.ConnectionString = Utf8ToUtf16(connectionString);
  request.SNDMELD = u"ABC";
  request.SENDER = u"XYZ";
  TSilentBoxes boxes;
  try {
    RunExport(request, boxes, u"Tramovix", outputFile);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "export failed: %s\n", e.what());
    return false;
  }
  FinalizeDriverLinks();
  return true;
}

// Wraps the text in single quotes and turns each ' into '\'' (close the quote, an escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The play-log query of every period ("Alle"), with the station put in.
std::string PlainPlayLogQuery() {
  std::string query = Utf16ToUtf8(PlayLogQuery(0));
  // Replaces the first ":station", exactly 8 characters, with 1.
  query.replace(query.find(":station"), 8, "1");
  return query;
}

// Digits at p as a number; p moves past them.
long Digits(const char*& p) {
  // Stops at the first non-digit. For example, "2025-01" gives 2025 and leaves p on '-'.
  long v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
  return v;
}

// "YYYY-MM-DD HH:MM:SS[.fff]" as seconds of some day count; enough to make
// the floor read the date as the export does.
double TimestampText(const char* p) {
  long f[6] = {};
  for (long& part : f) {
    part = Digits(p);
    // Steps over one separator after each field, but never past the terminator. A ".fff" fraction
    // is therefore skipped and never read.
    if (*p) ++p;
  }
  // Months count 31 days and years 400, so the number is no true instant; it only costs the same
  // parsing. For example, "2025-01-02 03:04:05" gives ((2025*400+31+2)*24+3)*3600+4*60+5 =
  // 69,986,862,245.
  return ((f[0] * 400 + f[1] * 31 + f[2]) * 24 + f[3]) * 3600.0 + f[4] * 60 + f[5];
}

// The floor on SQLite: the query stepped with a page cache as large as the
// file, every column read by its type.
bool SQLiteFloor(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return false;
  // A negative cache_size means KiB. For example, a 200 MiB file gives 204,800 + 1,024 = 205,824
  // KiB, so the whole file can stay cached.
  const long long cacheKiB = static_cast<long long>(fs::file_size(path) / 1024) + 1024;
  Exec(db, ("PRAGMA cache_size=-" + std::to_string(cacheKiB)).c_str());
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, PlainPlayLogQuery().c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
  double sum = 0;
  size_t bytes = 0;
  int rc;
  // Columns 0 (timestamp text), 1 (integer), 2 and 5 (reals) are read as numbers, and columns 3, 4
  // and 6 to 9 as text.
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const unsigned char* start = sqlite3_column_text(stmt, 0);
    // A NULL timestamp gives a null pointer and counts as 0.
    sum += start ? TimestampText(reinterpret_cast<const char*>(start)) : 0;
    sum += static_cast<double>(sqlite3_column_int64(stmt, 1)) + sqlite3_column_double(stmt, 2) +
           sqlite3_column_double(stmt, 5);
    // sqlite3_column_text comes first, so the byte count is that of the UTF-8 text form.
    for (int c : {3, 4, 6, 7, 8, 9}) {
      sqlite3_column_text(stmt, c);
      bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, c));
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  // Success needs the step loop to end in SQLITE_DONE. The sum and byte tests make the result
  // depend on every value read; a query with no text bytes counts as a failure.
  return rc == SQLITE_DONE && sum >= 0 && bytes > 0;
}

// ---------------------------------------------------------------------------
// PostgreSQL

struct TPgServer {
  std::string Host, Port, User;
  // Empty when the server was given with --pg.
  std::string Dir;  // of a throwaway server started here
};

std::string PsqlCommand(const TPgServer& pg, const std::string& database) {
  // -X skips the user's psqlrc. ON_ERROR_STOP makes psql exit non-zero at the first error, so Run
  // sees the failure. PGOPTIONS hides notices.
  return "PGOPTIONS='-c client_min_messages=warning' psql -X -q -v ON_ERROR_STOP=1 -h " + ShellQuote(pg.Host) + " -p " + ShellQuote(pg.Port) + " -U " +
         ShellQuote(pg.User) + " -d " + ShellQuote(database);
}

// True only when the shell command exits with status 0.
bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string CsvText(const std::string& s) {
  std::string q = "\"";
  // Doubles each quote. For example, a"b becomes "a""b".
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// The same play log as the SQLite databases, in a database of its own.
bool MakePgDatabase(const TPgServer& pg, const std::string& database, int plays, const fs::path& dir) {
  const fs::path items = dir / "pg-items.csv", attributes = dir / "pg-attributes.csv", log = dir / "pg-plays.csv";
  {
    // The streams close at the end of this block, so the files are complete before psql reads
    // them.
    std::ofstream i(items), a(attributes), l(log);
    TSink sink;
    sink.Item = [&](int idx, const std::string& artist, const std::string& title, double duration) {
      i << idx << ',' << CsvText(artist) << ',' << CsvText(title) << ',' << duration << '\n';
    };
    sink.Attribute = [&](int item, const std::string& name, const std::string& value) {
      a << item << ',' << CsvText(name) << ',' << CsvText(value) << '\n';
    };
    sink.Play = [&](const char* when, int item, double duration, int station) {
      // Timestamps contain no comma, so they go out unquoted.
      l << when << ',' << item << ',' << duration << ',' << station << '\n';
    };
    Generate(plays, sink);
  }
  const std::string admin = PsqlCommand(pg, "postgres");
  // TEMPLATE template0 allows the UTF8 encoding whatever the encoding of template1.
  if (!Run(admin + " -c " + ShellQuote("DROP DATABASE IF EXISTS " + database) + " -c " +
           ShellQuote("CREATE DATABASE " + database + " ENCODING 'UTF8' TEMPLATE template0")))
    return false;
  const std::string sql =
      "CREATE TABLE config(name VARCHAR(64), value VARCHAR(64));"
      "INSERT INTO config VALUES('schemaversion','20');"
      "CREATE TABLE items(idx INTEGER PRIMARY KEY, artist VARCHAR(200), title VARCHAR(200), duration DOUBLE PRECISION);"
      "CREATE TABLE item_attributes(item INTEGER, name VARCHAR(64), value VARCHAR(200));"
      "CREATE TABLE playlistlog(starttime TIMESTAMP, item INTEGER, duration DOUBLE PRECISION, station INTEGER);";
  // A single psql call runs the -c commands in order: tables, the three client-side \copy loads,
  // then the indexes and ANALYZE. With ON_ERROR_STOP, the first failure stops the rest.
  const bool ok =
      Run(PsqlCommand(pg, database) + " -c " + ShellQuote(sql) + " -c " +
          ShellQuote("\\copy items FROM '" + items.string() + "' WITH (FORMAT csv)") + " -c " +
          ShellQuote("\\copy item_attributes FROM '" + attributes.string() + "' WITH (FORMAT csv)") + " -c " +
          ShellQuote("\\copy playlistlog FROM '" + log.string() + "' WITH (FORMAT csv)") + " -c " +
          ShellQuote("CREATE INDEX ia_item_name ON item_attributes(item, name);"
                     "CREATE INDEX pl_starttime ON playlistlog(starttime); ANALYZE;"));
  // The CSV files are removed whether the load worked or not.
  fs::remove(items);
  fs::remove(attributes);
  fs::remove(log);
  return ok;
}

// The floor on PostgreSQL: the query through a cursor in batches of 10,000
// rows, every column read by its type.
bool PgFloor(const TPgServer& pg, const std::string& database) {
  const std::string conninfo =
      "host=" + pg.Host + " port=" + pg.Port + " user=" + pg.User + " dbname=" + database + " client_encoding=UTF8";
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    PQfinish(conn);
    return false;
  }
  auto exec = [&](const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    // Both a command result and a row result count as success.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    return ok;
  };
  // A cursor needs an open transaction; NO SCROLL reads it forward only.
  bool ok = exec("BEGIN") && exec("DECLARE rows NO SCROLL CURSOR FOR " + PlainPlayLogQuery());
  double sum = 0;
  size_t bytes = 0;
  while (ok) {
    // For example, 25,000 rows take fetches of 10,000, 10,000 and 5,000, then an empty one that
    // ends the loop.
    PGresult* r = PQexec(conn, "FETCH 10000 FROM rows");
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      ok = false;
      PQclear(r);
      break;
    }
    const int n = PQntuples(r);
    for (int row = 0; row < n; ++row) {
      // PQgetvalue gives every value as text, so the numbers are parsed here, as a typed read
      // would.
      sum += TimestampText(PQgetvalue(r, row, 0)) + std::atol(PQgetvalue(r, row, 1)) +
             std::strtod(PQgetvalue(r, row, 2), nullptr) + std::strtod(PQgetvalue(r, row, 5), nullptr);
      for (int c : {3, 4, 6, 7, 8, 9}) bytes += static_cast<size_t>(PQgetlength(r, row, c));
    }
    PQclear(r);
    if (n == 0) break;
  }
  // COMMIT runs only when every fetch worked.
  ok = ok && exec("COMMIT");
  PQfinish(conn);
  return ok && sum >= 0 && bytes > 0;
}

// The scripts of the source tree this benchmark was built from.
std::string ScriptsDir() { return std::string(TRAMOVIX_SOURCE_DIR) + "/scripts"; }

// ---------------------------------------------------------------------------
// Measuring and printing

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  // For example, {1,3,5} gives 3 and {1,3,5,7} gives (3+5)/2 = 4.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct TCase {
  std::string Label;
  // ExportRun and Shell write outputFile; Floor writes nothing.
  std::function<bool(const std::string& outputFile)> ExportRun;
  std::function<bool(const std::string& outputFile)> Shell;
  std::function<bool()> Floor;
};

// Prints one table row of medians for the case. Returns false at the first run in which any of the
// three measurements fails.
bool Measure(const TCase& c, int runs, const fs::path& dir) {
  const std::string exportFile = (dir / "output.txt").string();
  const std::string shellFile = (dir / "shell.txt").string();
  std::vector<double> exportS, shellS, floorS, perShell, perFloor, growth;
  for (int r = 0; r < runs; ++r) {
    // Paired: the three one after the other, so that a busy moment of the
    // machine weighs on all of them.
    const auto e = InChild([&] { return c.ExportRun(exportFile); });
    const auto s = InChild([&] { return c.Shell(shellFile); });
    const auto f = InChild(c.Floor);
    if (!e.ok || !s.ok || !f.ok) {
      std::printf("%-22s failed (export %s, shell %s, floor %s)\n", c.Label.c_str(), e.ok ? "ok" : "failed",
                  s.ok ? "ok" : "failed", f.ok ? "ok" : "failed");
      return false;
    }
    exportS.push_back(e.seconds);
    shellS.push_back(s.seconds);
    floorS.push_back(f.seconds);
    // The ratio is taken per run and then the median of the ratios, so one slow run of a pair
    // cannot tip it.
    perShell.push_back(e.seconds / s.seconds);
    perFloor.push_back(e.seconds / f.seconds);
    growth.push_back(e.growthMiB);
  }
  // The size of the last run's export file. For example, 150 MiB of growth over a 100 MiB file
  // prints a mem x of 1.50.
  const double fileMiB = static_cast<double>(fs::file_size(exportFile)) / (1 << 20);
  std::printf("%-22s %9.2f %9.2f %9.2f %9.2f %9.2f %10.1f %10.1f %7.2f\n", c.Label.c_str(), Median(exportS),
              Median(shellS), Median(floorS), Median(perShell), Median(perFloor), Median(growth), fileMiB,
              Median(growth) / fileMiB);
  std::fflush(stdout);
  // Both files are removed only after a complete case.
  fs::remove(exportFile);
  fs::remove(shellFile);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  int runs = 3;
  std::string keepDir, pgArg;
  bool withPg = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // At least 1, so Median never gets an empty vector.
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dir" && i + 1 < argc) keepDir = argv[++i];
    else if (a == "--pg" && i + 1 < argc) pgArg = argv[++i];
    else if (a == "--no-pg") withPg = false;
    else if (!a.empty() && a[0] != '-') sizes.push_back(std::atoi(a.c_str()));
    else {
      std::fprintf(stderr, "usage: %s [--runs N] [--dir DIR] [--pg HOST:PORT[:USER] | --no-pg] [plays ...]\n", argv[0]);
      return 2;
    }
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};

  // The process id in the name keeps two runs that use the temporary folder apart.
  const fs::path dir = keepDir.empty() ? fs::temp_directory_path() / ("tramovix-bench-" + std::to_string(getpid()))
                                       : fs::absolute(keepDir);
  fs::create_directories(dir);
  // Built once and put into the shell commands of both engines.
  const std::string query = PlainPlayLogQuery();

  std::printf("Export without the report box; medians of %d paired runs, each in a child process.\n", runs);
  std::printf("floor: the query stepped and its typed columns read, nothing else (SQLite: a page cache as large "
              "as the file; PostgreSQL: a cursor, 10,000 rows a fetch).\n");
  std::printf("%-22s %9s %9s %9s %9s %9s %10s %10s %7s\n", "case", "export s", "shell s", "floor s", "/shell",
              "/floor", "growth MiB", "file MiB", "mem x");
  bool ok = true;
  for (int plays : sizes) {
    const std::string db = (dir / ("playout-" + std::to_string(plays) + ".db")).string();
    // A database left by an earlier run is reused. The ".new" build ensures only complete files
    // exist under this name.
    if (!fs::exists(db)) MakeSQLiteDatabase(db, plays);
    TCase c;
    c.Label = "SQLite " + std::to_string(plays);
    // The lambdas capture db by reference, which stays valid because Measure runs within this
    // iteration.
    c.ExportRun = [&](const std::string& out) { return Export("DriverID=SQLite;OpenMode=ReadOnly;Database=" + db, out); };
    c.Shell = [&](const std::string& out) {
      return Run("sqlite3 -readonly " + ShellQuote(db) + " " + ShellQuote(query) + " > " + ShellQuote(out));
    };
    c.Floor = [&] { return SQLiteFloor(db); };
    // Measure comes first in the expression, so every size is measured even after an earlier
    // failure.
    ok = Measure(c, runs, dir) && ok;
  }

  if (withPg) {
    TPgServer pg;
    std::string why;
    if (!pgArg.empty()) {
      // For example, "db:5433:me" gives a = 2 and b = 7: host db, port 5433, user me. "db" alone
      // gives port 5432 and user postgres.
      const size_t a = pgArg.find(':'), b = pgArg.find(':', a == std::string::npos ? a : a + 1);
      pg.Host = pgArg.substr(0, a);
      pg.Port = a == std::string::npos ? "5432" : pgArg.substr(a + 1, b == std::string::npos ? b : b - a - 1);
      pg.User = b == std::string::npos ? "postgres" : pgArg.substr(b + 1);
    } else {
      pg.Dir = (dir / "pg").string();
      // Removes the folder of a throwaway server left by an earlier run.
      fs::remove_all(pg.Dir);
      const std::string script = ScriptsDir() + "/pg-test-server.sh";
      const std::string portFile = (dir / "pg-port").string();
      // The script prints the port on standard output, which goes to portFile; its first line is
      // read.
      if (Run(ShellQuote(script) + " start " + ShellQuote(pg.Dir) + " > " + ShellQuote(portFile) + " 2>/dev/null")) {
        std::ifstream in(portFile);
        std::getline(in, pg.Port);
        pg.Host = "127.0.0.1";
        pg.User = "postgres";
      } else {
        why = "the throwaway server of scripts/pg-test-server.sh did not start (it needs root and PostgreSQL)";
      }
      fs::remove(portFile);
    }
    const int plays = 1000000;
    const std::string database = "tramovix_bench";
    // A non-empty why skips the case and prints the reason.
    if (why.empty() && !MakePgDatabase(pg, database, plays, dir)) why = "the benchmark's database could not be made";
    if (why.empty()) {
      TCase c;
      c.Label = "PostgreSQL " + std::to_string(plays);
      const std::string conn = "DriverID=PG;Server=" + pg.Host + ";Port=" + pg.Port + ";Database=" + database +
                               ";User_Name=" + pg.User;
      c.ExportRun = [&](const std::string& out) { return Export(conn, out); };
      c.Shell = [&](const std::string& out) {
        // \copy writes the file on the client side, as the export does.
        return Run(PsqlCommand(pg, database) + " -c " + ShellQuote("\\copy (" + query + ") to '" + out + "'"));
      };
      c.Floor = [&] { return PgFloor(pg, database); };
      ok = Measure(c, runs, dir) && ok;
      // The database is dropped after the case; a failed drop is ignored.
      Run(PsqlCommand(pg, "postgres") + " -c " + ShellQuote("DROP DATABASE IF EXISTS " + database));
    } else {
      std::printf("%-22s skipped: %s\n", "PostgreSQL 1000000", why.c_str());
    }
    // The server is stopped and its folder removed only when this program started it.
    if (!pg.Dir.empty()) {
      Run(ShellQuote(ScriptsDir() + "/pg-test-server.sh") + " stop " + ShellQuote(pg.Dir));
      fs::remove_all(pg.Dir);
    }
  }

  std::printf("shell: sqlite3 -readonly DB QUERY > file; PostgreSQL: psql -c \"\\copy (QUERY) to file\".\n");
  std::printf("targets: SQLite 1,000,000 plays: export/shell <= 0.75 and export/floor <= 1.3; "
              "PostgreSQL 1,000,000 plays: export/psql <= 1.2; memory growth/report file (mem x) <= 1.5 "
              "from 100,000 plays up.\n");
  // A folder given with --dir is kept, together with its databases.
  if (keepDir.empty()) fs::remove_all(dir);
  // Status 1 when any case failed, 0 when all succeeded or were skipped.
  return ok ? 0 : 1;
}
