// Times the fetch of a large PostgreSQL result through the SQL access layer:
// a year of plays in the shape of the export's play-log query, built on the
// server in temporary tables of the connection.
//   pg_fetch_bench CONNECTIONSTRING [rows]
// e.g. with the server of scripts/pg-test-server.sh:
//   pg_fetch_bench "DriverID=PG;Server=127.0.0.1;Port=5432;Database=postgres;User_Name=postgres"
// The same works for "MSSQL" over an ODBC driver that reaches PostgreSQL.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ExportRun.h"
#include "SimpleSQLInterface.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CONNECTIONSTRING [rows]\n", argv[0]);
    return 2;
  }
  const int rows = argc > 2 ? std::atoi(argv[2]) : 1'000'000;
  InitializeDriverLinks();
  using Clock = std::chrono::steady_clock;
  auto conn = CreateSQLConnection(Utf8ToUtf16(argv[1]));
  const auto run = [&](const std::string& sql) { conn->PrepareStatement(Utf8ToUtf16(sql))->ExecuteUpdatePrepared(); };
  run("CREATE TEMPORARY TABLE items AS SELECT g AS idx, 'Artist Ärzte ' || g AS artist, "
      "'A somewhat longer title ' || g AS title, (200 + g % 100)::float8 AS duration FROM generate_series(1, 5000) g");
  run("CREATE TEMPORARY TABLE item_attributes AS SELECT g AS item, n AS name, n || ' ' || g AS value "
      "FROM generate_series(1, 5000) g, unnest(ARRAY['Komponist', 'Labelcode', 'Label', 'ISRC']) n");
  run("CREATE INDEX ON item_attributes (item, name)");
  run("CREATE TEMPORARY TABLE playlistlog AS SELECT g AS id, 1 AS station, "
      "timestamp '2013-01-01' + g * interval '31 seconds' AS starttime, 1 + g % 5000 AS item, "
      "(180 + g % 60)::float8 AS duration FROM generate_series(1, " + std::to_string(rows) + ") g");
  run("ANALYZE");

  auto stmt = conn->PrepareStatement(PlayLogQuery(0));
  stmt->SetIntByName(u"station", 1);
  const auto t0 = Clock::now();
  auto rs = stmt->ExecuteQueryPrepared();
  const auto t1 = Clock::now();
  long n = 0;
  double sum = 0;
  size_t chars = 0;
  while (rs->Next()) {
    ++n;
    sum += rs->GetTimestamp(1) + rs->GetInt(2) + rs->GetFloat(3) + rs->GetFloat(6);
    for (int c : {4, 5, 7, 8, 9, 10}) chars += rs->GetString(c).size();
  }
  const auto t2 = Clock::now();
  std::printf("%ld rows: query and fetch %.2f s, reading %.2f s (checksum %.0f, %zu chars)\n", n,
              std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count(), sum,
              chars);
  return 0;
}
