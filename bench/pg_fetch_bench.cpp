// Times the fetch of a large PostgreSQL result through the SQL access layer
// against psql writing the same query's rows into a file (\copy (query) to
// file): a year of plays in the shape of the export's play-log query, built
// on the server in a schema of the benchmark's own, dropped at the end.
//   pg_fetch_bench CONNECTIONSTRING [rows] [runs]
// e.g. with the server of scripts/pg-test-server.sh:
//   pg_fetch_bench "DriverID=PG;Server=127.0.0.1;Port=5432;Database=postgres;User_Name=postgres"
// The same works for "MSSQL" over an ODBC driver that reaches PostgreSQL
// (psql then still reads through Server, Port, Database and User_Name).
// Prints every run and the medians; runs alternate between the two readers.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ExportRun.h"
#include "SimpleSQLInterface.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kSchema[] = "tramovix_pg_fetch_bench";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The connection string's keys, for psql.
std::map<std::string, std::string> Keys(const std::string& s) {
  std::map<std::string, std::string> keys;
  size_t start = 0;
  while (start <= s.size()) {
    const size_t end = std::min(s.find(';', start), s.size());
    const std::string token = s.substr(start, end - start);
    if (const size_t eq = token.find('='); eq != std::string::npos) keys[token.substr(0, eq)] = token.substr(eq + 1);
    start = end + 1;
  }
  return keys;
}

// CPU seconds this process has used, user and system.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// psql's time for \copy (query) to a file, connection set-up included.
double PsqlCopy(const std::map<std::string, std::string>& keys, const std::string& query, const std::string& file) {
  std::vector<std::string> args = {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1"};
  for (const auto& [key, option] : std::map<std::string, std::string>{
           {"Server", "-h"}, {"Port", "-p"}, {"Database", "-d"}, {"User_Name", "-U"}})
    if (auto it = keys.find(key); it != keys.end()) {
      args.push_back(option);
      args.push_back(it->second);
    }
  args.push_back("-c");
  args.push_back(std::string("SET search_path TO ") + kSchema);
  args.push_back("-c");
  args.push_back("\\copy (" + query + ") to '" + file + "'");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp("psql", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto t1 = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "psql failed (status %d)\n", status);
    std::exit(1);
  }
  return Seconds(t1 - t0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CONNECTIONSTRING [rows] [runs]\n", argv[0]);
    return 2;
  }
  const int rows = argc > 2 ? std::atoi(argv[2]) : 1'000'000;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  InitializeDriverLinks();
  auto conn = CreateSQLConnection(Utf8ToUtf16(argv[1]));
  const auto run = [&](const std::string& sql) { conn->PrepareStatement(Utf8ToUtf16(sql))->ExecuteUpdatePrepared(); };
  const std::string schema = kSchema;
  run("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
  run("CREATE SCHEMA " + schema);
  run("SET search_path TO " + schema);
  run("CREATE TABLE items AS SELECT g AS idx, 'Artist Ärzte ' || g AS artist, "
      "'A somewhat longer title ' || g AS title, (200 + g % 100)::float8 AS duration FROM generate_series(1, 5000) g");
  run("CREATE TABLE item_attributes AS SELECT g AS item, n AS name, n || ' ' || g AS value "
      "FROM generate_series(1, 5000) g, unnest(ARRAY['Komponist', 'Labelcode', 'Label', 'ISRC']) n");
  run("CREATE INDEX ON item_attributes (item, name)");
  run("CREATE TABLE playlistlog AS SELECT g AS id, 1 AS station, "
      "timestamp '2013-01-01' + g * interval '31 seconds' AS starttime, 1 + g % 5000 AS item, "
      "(180 + g % 60)::float8 AS duration FROM generate_series(1, " + std::to_string(rows) + ") g");
  run("ANALYZE " + schema + ".items");
  run("ANALYZE " + schema + ".item_attributes");
  run("ANALYZE " + schema + ".playlistlog");

  std::string query = Utf16ToUtf8(PlayLogQuery(0));
  query.replace(query.find(":station"), 8, "1");
  const std::string file = "/tmp/pg_fetch_bench." + std::to_string(getpid()) + ".txt";
  auto stmt = conn->PrepareStatement(PlayLogQuery(0));
  stmt->SetIntByName(u"station", 1);

  std::vector<double> fetch, total, psql, cpu;
  const long before = PeakKiB();
  for (int i = 0; i < runs; ++i) {
    const double c0 = CpuSeconds();
    const auto t0 = Clock::now();
    auto rs = stmt->ExecuteQueryPrepared();
    const auto t1 = Clock::now();
    const double c1 = CpuSeconds();
    long n = 0;
    double sum = 0;
    size_t chars = 0;
    while (rs->Next()) {
      ++n;
      sum += rs->GetTimestamp(1) + rs->GetInt(2) + rs->GetFloat(3) + rs->GetFloat(6);
      for (int c : {4, 5, 7, 8, 9, 10}) chars += rs->GetString(c).size();
    }
    const auto t2 = Clock::now();
    rs = nullptr;
    const double p = PsqlCopy(Keys(argv[1]), query, file);
    fetch.push_back(Seconds(t1 - t0));
    total.push_back(Seconds(t2 - t0));
    psql.push_back(p);
    cpu.push_back(c1 - c0);
    std::printf("run %d: %ld rows: query and fetch %.2f s (client CPU %.2f s), reading %.2f s; psql \\copy %.2f s "
                "(checksum %.0f, %zu chars)\n",
                i + 1, n, Seconds(t1 - t0), c1 - c0, Seconds(t2 - t1), p, sum, chars);
  }
  std::remove(file.c_str());
  run("DROP SCHEMA " + schema + " CASCADE");
  std::printf("median of %d: query and fetch %.2f s (client CPU %.2f s), with reading %.2f s, psql \\copy %.2f s; "
              "fetch / psql %.2f, with reading / psql %.2f; peak memory growth %.0f MB\n",
              runs, Median(fetch), Median(cpu), Median(total), Median(psql), Median(fetch) / Median(psql),
              Median(total) / Median(psql), (PeakKiB() - before) / 1024.0);
  return 0;
}
