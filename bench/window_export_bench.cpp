// The export as the user runs it: the real window offscreen, a click on
// "Export erstellen" through QTest, the report box answered with OK as soon
// as it is ready, until "output.txt" is complete. Next to it the sqlite3
// shell writing the same play-log query into a file (on PostgreSQL, psql's
// "\copy (query) to file").
//
// The databases come from our own generator: plays of station 1 over a year,
// items whose artists, titles and attributes are random words of many
// scripts (Latin, Cyrillic, Greek, Hebrew, Arabic, Devanagari, CJK, Hangul,
// emoji), in the schema of tests/data/playout_schema.sql with the indexes a
// playout database has for the play log (attributes by item and name, plays
// by start time).
//
//   window_export_bench [--runs N] [--dir DIR] [--five-million] [--pg] [plays ...]
//     plays           default 100000 1000000
//     --runs N        runs per size, median printed (default 3; sizes from
//                     5,000,000 on run once)
//     --dir DIR       keep the databases in DIR and use them again
//     --five-million  adds 5,000,000 plays
//     --pg            also 1,000,000 plays (or the largest size given) on a
//                     throwaway PostgreSQL server (scripts/pg-test-server.sh,
//                     as root)
//
// Each measurement runs in a child process of its own. Memory is the growth
// of the process's peak resident memory over its resident memory just
// before the click, divided by the size of the report file.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Application.h"
#include "BoxBenchSupport.h"
#include "ExportRun.h"
#include "Main.h"
#include "QtMessageBoxes.h"
#include "SimpleSQLInterface.h"

namespace fs = std::filesystem;
using namespace boxbench;

namespace {

constexpr double kTimeTarget = 0.85, kPgTimeTarget = 1.3, kMemoryTarget = 2.5;

// ---- the generator ---------------------------------------------------------

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Random words of many scripts; the same seed gives the same database.
class TTextGenerator {
 public:
  explicit TTextGenerator(unsigned seed) : fRng(seed) {}

  unsigned Below(unsigned n) { return static_cast<unsigned>(fRng() % n); }

  std::string Word() {
    struct TScript {
      int Weight;
      char32_t First, Last;
      int MinLength, MaxLength;
    };
    static const TScript scripts[] = {
        {40, U'a', U'z', 2, 9},        {8, 0xE0, 0xFF, 2, 7},        {12, 0x430, 0x44F, 2, 9},
        {6, 0x3B1, 0x3C9, 2, 8},       {5, 0x5D0, 0x5EA, 2, 7},      {6, 0x627, 0x64A, 2, 8},
        {4, 0x905, 0x939, 2, 7},       {10, 0x4E00, 0x9FFF, 1, 4},   {5, 0xAC00, 0xD7A3, 1, 4},
        {4, 0x1F300, 0x1F5FF, 1, 2},
    };
    int total = 0;
    for (const TScript& s : scripts) total += s.Weight;
    int pick = static_cast<int>(Below(static_cast<unsigned>(total)));
    const TScript* script = scripts;
    while (pick >= script->Weight) pick -= script++->Weight;
    const int length = script->MinLength + static_cast<int>(Below(script->MaxLength - script->MinLength + 1));
    std::string word;
    for (int i = 0; i < length; ++i)
      AppendUtf8(word, script->First + Below(static_cast<unsigned>(script->Last - script->First + 1)));
    return word;
  }

  std::string Words(int least, int most) {
    std::string text;
    const int n = least + static_cast<int>(Below(most - least + 1));
    for (int i = 0; i < n; ++i) {
      if (i) text += ' ';
      text += Word();
    }
    return text;
  }

  std::string Digits(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += static_cast<char>('0' + Below(10));
    return text;
  }

 private:
  std::mt19937_64 fRng;
};

// One playout database, row by row, to whatever stores it. NULL is nullptr.
struct TRowSink {
  std::function<void(int idx, const std::string& artist, const std::string& title, double duration)> Item;
  std::function<void(int item, const char* name, const std::string& value)> Attribute;
  std::function<void(int id, const std::string& starttime, int item, double duration)> Play;
};

void Generate(int plays, const TRowSink& sink) {
  TTextGenerator gen(20250101u + static_cast<unsigned>(plays));
  const int items = std::max(1000, plays / 10);
  for (int i = 1; i <= items; ++i) sink.Item(i, gen.Words(1, 4), gen.Words(1, 6), 90 + gen.Below(400));
  for (int i = 1; i <= items; ++i) {
    // Most items have each attribute; some lack one.
    if (gen.Below(10)) sink.Attribute(i, "Komponist", gen.Words(1, 3));
    if (gen.Below(10)) sink.Attribute(i, "Labelcode", gen.Digits(4 + static_cast<int>(gen.Below(2))));
    if (gen.Below(10)) sink.Attribute(i, "Label", gen.Words(1, 3));
    if (gen.Below(10)) sink.Attribute(i, "ISRC", "DE" + gen.Digits(10));
  }
  const long long year = 365LL * 86400;
  for (int p = 0; p < plays; ++p) {
    const time_t t = static_cast<time_t>(1735689600LL + static_cast<long long>(p) * year / plays);  // from 2025
    tm g{};
    gmtime_r(&t, &g);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &g);
    sink.Play(p + 1, when, 1 + static_cast<int>(gen.Below(static_cast<unsigned>(items))),
              30 + gen.Below(3000) / 10.0);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Plain SQL that SQLite and PostgreSQL both take.
constexpr const char* kPlayoutIndexes =
    "CREATE INDEX item_attributes_item_name ON item_attributes(item, name);"
    "CREATE INDEX playlistlog_starttime ON playlistlog(starttime);";

void Check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

void MakeSqliteDatabase(const std::string& path, int plays) {
  const std::string building = path + ".part";
  fs::remove(building);
  sqlite3* db = nullptr;
  if (sqlite3_open(building.c_str(), &db) != SQLITE_OK) std::exit(1);
  Check(db, sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;", nullptr, nullptr, nullptr));
  Check(db, sqlite3_exec(db, ReadFile(TRAMOVIX_SCHEMA_FILE).c_str(), nullptr, nullptr, nullptr));
  Check(db, sqlite3_exec(db, "INSERT INTO config VALUES('schemaversion','20')", nullptr, nullptr, nullptr));
  sqlite3_stmt *item = nullptr, *attribute = nullptr, *play = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?,?,?,?)", -1, &item, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO item_attributes VALUES(?,?,?)", -1, &attribute, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO playlistlog(id, station, starttime, item, duration) VALUES(?,1,?,?,?)", -1,
                     &play, nullptr);
  const auto step = [&](sqlite3_stmt* st) {
    Check(db, sqlite3_step(st));
    sqlite3_reset(st);
  };
  TRowSink sink;
  sink.Item = [&](int idx, const std::string& artist, const std::string& title, double duration) {
    sqlite3_bind_int(item, 1, idx);
    sqlite3_bind_text(item, 2, artist.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(item, 3, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(item, 4, duration);
    step(item);
  };
  sink.Attribute = [&](int it, const char* name, const std::string& value) {
    sqlite3_bind_int(attribute, 1, it);
    sqlite3_bind_text(attribute, 2, name, -1, SQLITE_STATIC);
    sqlite3_bind_text(attribute, 3, value.c_str(), -1, SQLITE_TRANSIENT);
    step(attribute);
  };
  sink.Play = [&](int id, const std::string& when, int it, double duration) {
    sqlite3_bind_int(play, 1, id);
    sqlite3_bind_text(play, 2, when.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(play, 3, it);
    sqlite3_bind_double(play, 4, duration);
    step(play);
  };
  Generate(plays, sink);
  sqlite3_finalize(item);
  sqlite3_finalize(attribute);
  sqlite3_finalize(play);
  Check(db, sqlite3_exec(db, kPlayoutIndexes, nullptr, nullptr, nullptr));
  Check(db, sqlite3_exec(db, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr));
  sqlite3_close(db);
  fs::rename(building, path);
}

// Tab-separated files for PostgreSQL's COPY; the generator's texts hold no
// tab, line break or backslash.
void WriteCopyFiles(const fs::path& dir, int plays) {
  std::ofstream items(dir / "items.tsv"), attributes(dir / "item_attributes.tsv"), log(dir / "playlistlog.tsv");
  TRowSink sink;
  sink.Item = [&](int idx, const std::string& artist, const std::string& title, double duration) {
    items << idx << '\t' << artist << '\t' << title << '\t' << duration << '\n';
  };
  sink.Attribute = [&](int it, const char* name, const std::string& value) {
    attributes << it << '\t' << name << '\t' << value << '\n';
  };
  sink.Play = [&](int id, const std::string& when, int it, double duration) {
    log << id << "\t1\t" << when << '\t' << it << '\t' << duration << '\n';
  };
  Generate(plays, sink);
}

// ---- running things ----------------------------------------------------------

// Runs a program with its output into a file; its wall time, or -1.
double TimeCommand(const std::vector<std::string>& args, const std::string& outputFile) {
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = Seconds(t0, Clock::now());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

struct TWindowResult {
  double BoxSeconds;   // click to the box ready
  double BoxOnlySeconds;  // the box asked for to the box ready
  double FileSeconds;  // click to "output.txt" complete
  long RssBeforeKiB;
  long PeakKiB;
  long BoxKiB;  // resident memory when the box was ready, over that when it was asked for
  long long ReportBytes;
  bool BoxShown;
  char Error[512];
};

// Every box of the program through the seam: the report box is the real one,
// answered when ready; any other box is a failure of the run.
class TAnsweringBoxes final : public IMessageBoxes {
 public:
  void ShowMessage(const UnicodeString&, const UnicodeString& Text) override { fOther = Utf16ToUtf8(Text); }
  void ShowError(const UnicodeString&, const UnicodeString& Text) override { fOther = Utf16ToUtf8(Text); }
  void ShowReport(const UnicodeString& Caption, const TStringList& Report) override {
    fRssAtBoxKiB = RssKiB();
    fAskedAt = Clock::now();
    TQtMessageBoxes().ShowReport(Caption, Report);
  }
  const std::string& Other() const { return fOther; }
  long RssAtBoxKiB() const { return fRssAtBoxKiB; }
  Clock::time_point AskedAt() const { return fAskedAt; }

 private:
  std::string fOther;
  long fRssAtBoxKiB = 0;
  Clock::time_point fAskedAt;
};

TWindowResult ExportThroughWindow(const fs::path& dir, const UnicodeString& connectionString) {
  TWindowResult r{};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (chdir(dir.c_str()) != 0) return r;
  fs::remove(dir / "output.txt");
  InitializeDriverLinks();
  char name[] = "TRAMOVIX";
  char* args[] = {name, nullptr};
  const auto qt = CreateQtApplication(1, args);
  {
    TApplication application(Utf8ToUtf16((dir / "TRAMOVIX").string()));
    TAnsweringBoxes boxes;
    application.SetMessageBoxes(&boxes);
    TMainForm* form = nullptr;
    application.CreateForm(form);
    form->edConnectionString->SetText(connectionString);
    form->edSNDMELD->SetText(u"MDR1");
    form->edSENDER->SetText(u"SEND1");
    form->show();
    if (!QTest::qWaitForWindowExposed(form)) std::snprintf(r.Error, sizeof r.Error, "the window was not shown");
    QTest::qWait(100);
    TReportBoxAnswerer answerer;
    r.RssBeforeKiB = RssKiB();
    ResetPeakRss();
    const auto t0 = Clock::now();
    QTest::mouseClick(form->btnExport, Qt::LeftButton);
    const auto t1 = Clock::now();
    r.PeakKiB = PeakRssKiB();
    r.BoxShown = answerer.Answered();
    r.BoxKiB = answerer.RssAtReadyKiB() - boxes.RssAtBoxKiB();
    r.BoxOnlySeconds = answerer.Answered() ? Seconds(boxes.AskedAt(), answerer.ReadyAt()) : 0;
    r.BoxSeconds = answerer.Answered() ? Seconds(t0, answerer.ReadyAt()) : 0;
    r.FileSeconds = Seconds(t0, t1);
    std::error_code ec;
    r.ReportBytes = static_cast<long long>(fs::file_size(dir / "output.txt", ec));
    if (ec) r.ReportBytes = -1;
    if (!boxes.Other().empty()) std::snprintf(r.Error, sizeof r.Error, "%s", boxes.Other().c_str());
  }
  FinalizeDriverLinks();
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct TCase {
  std::string Name;         // "SQLite" or "PG"
  int Plays;
  UnicodeString Connection;  // for the window
  std::vector<std::string> Shell;  // the shell's command line, output to a file
  double Target;
};

void PrintHeader() {
  std::printf("%-7s %9s %4s %9s %9s %9s %8s %10s %10s %8s %10s %8s\n", "db", "plays", "runs", "box s", "file s",
              "shell s", "ratio", "mem MiB", "file MiB", "mem x", "box only s", "box MiB");
}

bool Measure(const TCase& c, int runs, const fs::path& dir) {
  std::vector<double> box, file, shell, ratio, growth, memRatio, boxMemory, boxOnly;
  double reportMiB = 0;
  for (int run = 0; run < runs; ++run) {
    bool ok = false;
    const TWindowResult w = InChild<TWindowResult>([&] { return ExportThroughWindow(dir, c.Connection); }, ok);
    if (!ok || !w.BoxShown || w.ReportBytes < 0 || w.Error[0]) {
      std::fprintf(stderr, "%s %d plays: the export through the window failed%s%s\n", c.Name.c_str(), c.Plays,
                   w.Error[0] ? ": " : "", w.Error);
      return false;
    }
    const double s = TimeCommand(c.Shell, (dir / "shell.txt").string());
    if (s < 0) {
      std::fprintf(stderr, "%s %d plays: the shell failed\n", c.Name.c_str(), c.Plays);
      return false;
    }
    reportMiB = static_cast<double>(w.ReportBytes) / (1 << 20);
    const double growthMiB = (w.PeakKiB - w.RssBeforeKiB) / 1024.0;
    box.push_back(w.BoxSeconds);
    file.push_back(w.FileSeconds);
    shell.push_back(s);
    ratio.push_back(w.FileSeconds / s);
    growth.push_back(growthMiB);
    memRatio.push_back(reportMiB > 0 ? growthMiB / reportMiB : 0);
    boxMemory.push_back(w.BoxKiB / 1024.0);
    boxOnly.push_back(w.BoxOnlySeconds);
  }
  std::printf("%-7s %9d %4d %9.2f %9.2f %9.2f %8.2f %10.1f %10.1f %8.2f %10.3f %8.1f\n", c.Name.c_str(), c.Plays,
              runs, Median(box), Median(file), Median(shell), Median(ratio), Median(growth), reportMiB,
              Median(memRatio), Median(boxOnly), Median(boxMemory));
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  bool pg = false, keep = false, fiveMillion = false;
  fs::path dir;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
      keep = true;
    } else if (arg == "--five-million") {
      fiveMillion = true;
    } else if (arg == "--pg") {
      pg = true;
    } else if (std::atoi(arg.c_str()) > 0) {
      sizes.push_back(std::atoi(arg.c_str()));
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--dir DIR] [--five-million] [--pg] [plays ...]\n", argv[0]);
      return 2;
    }
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  if (fiveMillion) sizes.push_back(5000000);
  std::sort(sizes.begin(), sizes.end());
  if (dir.empty()) dir = fs::temp_directory_path() / ("tramovix-window-bench-" + std::to_string(getpid()));
  dir = fs::absolute(dir);
  fs::create_directories(dir);

  std::string query = Utf16ToUtf8(PlayLogQuery(0));
  query.replace(query.find(":station"), 8, "1");

  PrintHeader();
  bool allOk = true;
  for (int plays : sizes) {
    const std::string db = (dir / ("playout-" + std::to_string(plays) + ".db")).string();
    if (!fs::exists(db)) MakeSqliteDatabase(db, plays);
    TCase c{"SQLite", plays, Utf8ToUtf16("DriverID=SQLite;OpenMode=ReadOnly;Database=" + db),
            {"sqlite3", "-readonly", db, query}, kTimeTarget};
    allOk = Measure(c, plays >= 5000000 ? 1 : runs, dir) && allOk;
  }

  if (pg) {
    const int plays = std::min(1000000, sizes.back());
    const fs::path server = dir / "pg";
    fs::remove_all(server);  // a server of an earlier run, kept with --dir, is not used again
    const std::string script = TRAMOVIX_SCRIPTS_DIR "/pg-test-server.sh";
    std::string port;
    if (FILE* p = popen(("'" + script + "' start '" + server.string() + "'").c_str(), "r")) {
      char buf[32] = {};
      if (std::fgets(buf, sizeof buf, p)) port = buf;
      pclose(p);
    }
    port.erase(port.find_last_not_of("\r\n") + 1);
    if (port.empty()) {
      std::printf("PG      no throwaway server could be started (it needs root and PostgreSQL): skipped\n");
    } else {
      const std::string psql = "psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + port + " -U postgres ";
      WriteCopyFiles(dir, plays);
      const bool loaded =
          Run(psql + "-c 'CREATE DATABASE bench' >/dev/null") &&
          Run(psql + "-d bench -f '" TRAMOVIX_SCHEMA_FILE "' >/dev/null") &&
          Run(psql + "-d bench -c \"INSERT INTO config VALUES('schemaversion','20')\" >/dev/null") &&
          Run(psql + "-d bench -c \"\\copy items from '" + (dir / "items.tsv").string() + "'\"") &&
          Run(psql + "-d bench -c \"\\copy item_attributes from '" + (dir / "item_attributes.tsv").string() + "'\"") &&
          Run(psql + "-d bench -c \"\\copy playlistlog from '" + (dir / "playlistlog.tsv").string() + "'\"") &&
          Run(psql + "-d bench -c '" + std::string(kPlayoutIndexes) + "' >/dev/null") &&
          Run(psql + "-d bench -c 'VACUUM ANALYZE' >/dev/null");
      if (!loaded) {
        std::printf("PG      loading the database failed: skipped\n");
        allOk = false;
      } else {
        TCase c{"PG", plays,
                Utf8ToUtf16("DriverID=PG;Server=127.0.0.1;Port=" + port + ";Database=bench;User_Name=postgres"),
                {"psql", "-X", "-q", "-h", "127.0.0.1", "-p", port, "-U", "postgres", "-d", "bench", "-c",
                 "\\copy (" + query + ") to '" + (dir / "psql.txt").string() + "'"},
                kPgTimeTarget};
        allOk = Measure(c, runs, dir) && allOk;
      }
      Run("'" + script + "' stop '" + server.string() + "'");
    }
  }

  std::printf(
      "box s: click to the report box ready; file s: click to output.txt complete; shell s: sqlite3 (psql \\copy on "
      "PG) writing the same query to a file; mem: peak growth over the idle window; box only s and box MiB: "
      "from the box asked for to ready, and what it added; medians\n"
      "targets: ratio (file s / shell s) <= %.2f on SQLite, <= %.2f on PG; mem x (peak growth / report file) <= %.1f\n",
      kTimeTarget, kPgTimeTarget, kMemoryTarget);
  if (!keep) fs::remove_all(dir);
  else std::printf("kept: %s\n", dir.c_str());
  return allOk ? 0 : 1;
}
