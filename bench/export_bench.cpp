// Times the export run (connect, query, fetch, lines, encode, write; no
// message box) on generated SQLite playout databases, next to the sqlite3
// command-line shell running the same play-log query into a file.
//
//   export_bench [--keep] [plays ...]      default: 100000 1000000
//   --keep leaves the generated databases and files in place for profiling.
//
// Each measurement runs in a child process of its own, so the peak memory
// printed is that of the export alone.

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ExportRun.h"
#include "SimpleSQLInterface.h"

namespace fs = std::filesystem;

namespace {

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    std::exit(1);
  }
}

// A year of plays of a station playing 20,000 items with the usual attributes.
void MakeDatabase(const std::string& path, int plays) {
  fs::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::exit(1);
  Exec(db,
       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
       "CREATE TABLE config(name VARCHAR(64), value VARCHAR(64));"
       "INSERT INTO config VALUES('schemaversion','20');"
       "CREATE TABLE items(idx INTEGER PRIMARY KEY, artist VARCHAR(200), title VARCHAR(200), duration REAL);"
       "CREATE TABLE item_attributes(item INTEGER, name VARCHAR(64), value VARCHAR(200));"
       "CREATE TABLE playlistlog(starttime TIMESTAMP, item INTEGER, duration REAL, station INTEGER);");
  std::mt19937 rng(42);
  const int items = 20000;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?,?,?,?)", -1, &st, nullptr);
  for (int i = 1; i <= items; ++i) {
    const std::string artist = "Künstler Nummer " + std::to_string(i % 3000);
    const std::string title = "Titel eines Liedes Nr. " + std::to_string(i) + (i % 7 ? "" : " (Radio Edit)");
    sqlite3_bind_int(st, 1, i);
    sqlite3_bind_text(st, 2, artist.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 4, 120 + rng() % 300);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "INSERT INTO item_attributes VALUES(?,?,?)", -1, &st, nullptr);
  for (int i = 1; i <= items; ++i) {
    const std::string values[4][2] = {{"Komponist", "Komponistin " + std::to_string(i % 900)},
                                      {"Labelcode", std::to_string(10000 + i % 500)},
                                      {"Label", "Plattenfirma " + std::to_string(i % 200)},
                                      {"ISRC", "DEA12" + std::to_string(3000000 + i)}};
    for (const auto& kv : values) {
      sqlite3_bind_int(st, 1, i);
      sqlite3_bind_text(st, 2, kv[0].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, kv[1].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "INSERT INTO playlistlog VALUES(?,?,?,?)", -1, &st, nullptr);
  const long long yearSeconds = 365LL * 86400;
  for (int p = 0; p < plays; ++p) {
    const long long t = 1735689600LL + static_cast<long long>(p) * yearSeconds / plays;  // from 2025-01-01
    char when[32];
    const time_t tt = static_cast<time_t>(t);
    tm g{};
    gmtime_r(&tt, &g);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &g);
    sqlite3_bind_text(st, 1, when, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, 1 + static_cast<int>(rng() % items));
    sqlite3_bind_double(st, 3, 30 + (rng() % 3000) / 10.0);
    sqlite3_bind_int(st, 4, p % 20 == 0 ? 2 : 1);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Exec(db,
       "CREATE INDEX ia_item_name ON item_attributes(item, name);"
       "CREATE INDEX pl_starttime ON playlistlog(starttime);"
       "COMMIT; ANALYZE;");
  sqlite3_close(db);
}

// Boxes that nobody has to close.
class TSilentBoxes final : public IMessageBoxes {
 public:
  void ShowMessage(const UnicodeString&, const UnicodeString&) override {}
  void ShowError(const UnicodeString&, const UnicodeString&) override {}
  void ShowReport(const UnicodeString&, const TStringList&) override {}
};

struct TChildResult {
  double seconds = 0;
  long peakKiB = 0;
  bool ok = false;
};

// Runs fn in a child process; reports its wall time and peak memory.
template <class F>
TChildResult InChild(F fn) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = fn();
    TChildResult r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    r.peakKiB = ru.ru_maxrss;
    r.ok = ok;
    if (write(fds[1], &r, sizeof r) != sizeof r) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  TChildResult r;
  if (read(fds[0], &r, sizeof r) != sizeof r) r.ok = false;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--keep") keep = true;
    else sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {100000, 1000000};

  const fs::path dir = fs::temp_directory_path() / ("tramovix-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string query = Utf16ToUtf8(PlayLogQuery(0));
  query.replace(query.find(":station"), 8, "1");

  std::printf("%10s %10s %12s %10s %12s %10s %8s %8s\n", "plays", "export s", "rows/s", "peak MiB",
              "report MiB", "shell s", "ratio", "mem x");
  for (int plays : sizes) {
    const std::string db = (dir / ("playout-" + std::to_string(plays) + ".db")).string();
    MakeDatabase(db, plays);

    const auto exportRun = InChild([&] {
      InitializeDriverLinks();
      if (chdir(dir.c_str()) != 0) return false;
      TExportRequest request;
      request.ConnectionString = Utf8ToUtf16("DriverID=SQLite;OpenMode=ReadOnly;Database=" + db);
      request.SNDMELD = u"ABC";
      request.SENDER = u"XYZ";
      TSilentBoxes boxes;
      try {
        RunExport(request, boxes, u"Tramovix");
      } catch (const std::exception& e) {
        std::fprintf(stderr, "export failed: %s\n", e.what());
        return false;
      }
      FinalizeDriverLinks();
      return true;
    });
    const auto shell = InChild([&] {
      const std::string cmd = "sqlite3 -readonly '" + db + "' \"" + query + "\" > '" + (dir / "shell.txt").string() + "'";
      return std::system(cmd.c_str()) == 0;
    });
    if (!exportRun.ok || !shell.ok) {
      std::fprintf(stderr, "run failed (export %d, shell %d)\n", exportRun.ok, shell.ok);
      return 1;
    }
    const double reportMiB = static_cast<double>(fs::file_size(dir / "output.txt")) / (1 << 20);
    long rows = 0;
    {
      FILE* f = std::fopen((dir / "shell.txt").c_str(), "r");
      for (int c; f && (c = std::fgetc(f)) != EOF;) rows += c == '\n';
      if (f) std::fclose(f);
    }
    std::printf("%10d %10.2f %12.0f %10.1f %12.1f %10.2f %8.2f %8.2f\n", plays, exportRun.seconds,
                rows / exportRun.seconds, exportRun.peakKiB / 1024.0, reportMiB, shell.seconds,
                exportRun.seconds / shell.seconds, exportRun.peakKiB / 1024.0 / reportMiB);
  }
  if (keep) std::printf("kept: %s\n", dir.c_str());
  else fs::remove_all(dir);
  std::printf("targets: ratio <= 1.5 (export time / shell time), mem x < 5 (peak memory / report size)\n");
  return 0;
}
