// Times the fetch of a large SQLite result through the SQL access layer:
// a year of plays, 10 columns like the export's query.
//   sqlite_fetch_bench [rows] [database file]
// The file is created with the rows when it does not exist yet; compare
// with: time sqlite3 FILE "SELECT * FROM plays" >/dev/null
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "SimpleSQLInterface.h"

// atoi gives 0 for text that is not a number, and then no rows are inserted.
int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  const std::string file = argc > 2 ? argv[2] : "/tmp/tramovix-fetch-bench.db";
  InitializeDriverLinks();
  const auto connectionString = u"DriverID=SQLite;Database=" + Utf8ToUtf16(file);
  using Clock = std::chrono::steady_clock;
  // The table is built only when the file is missing. An existing file is used as it is, whatever
  // its row count, so another count needs a new path.
  if (!std::filesystem::exists(file)) {
    auto c = CreateSQLConnection(connectionString);
    c->PrepareStatement(
         u"CREATE TABLE plays(starttime TIMESTAMP, item INTEGER, duration DOUBLE PRECISION, artist VARCHAR(255),"
         u" title VARCHAR(255), itemduration DOUBLE PRECISION, komponist VARCHAR(255), labelcode VARCHAR(255),"
         u" label VARCHAR(255), isrc VARCHAR(255))")
        ->ExecuteUpdatePrepared();
    // All inserts go in one transaction rather than one commit per row.
    c->BeginTransaction();
    auto ins = c->PrepareStatement(
        u"INSERT INTO plays VALUES (:t, :i, :d, :a, :ti, :id, :k, :lc, :l, :isrc)");
    const TDateTime start = EncodeDate(2013, 1, 1);
    for (int r = 0; r < rows; ++r) {
      // Start times are spread evenly over 365 days. With 1,000,000 rows each step is 0.000365
      // days, about 31.5 seconds.
      ins->SetTimestamp(1, start + r * (365.0 / rows));
      ins->SetInt(2, r % 5000);
      ins->SetFloat(3, 180.5 + r % 60);
      ins->SetString(4, u"Artist number " + IntToStr(r % 997));
      ins->SetString(5, u"A somewhat longer title of song " + IntToStr(r % 5000));
      ins->SetFloat(6, 200);
      // Every fourth row, where r % 4 is 0, gets a NULL composer.
      if (r % 4) ins->SetString(7, u"Composer " + IntToStr(r % 311)); else ins->SetNull(7, ftString);
      ins->SetString(8, u"LC 0" + IntToStr(r % 90 + 1000));
      ins->SetString(9, u"Label " + IntToStr(r % 40));
      ins->SetString(10, u"DEA" + IntToStr(100000000 + r % 5000));
      ins->ExecuteUpdatePrepared();
    }
    c->CommitTransaction();
  }
  auto c = CreateSQLConnection(connectionString);
  // t0 to t1 covers preparing and executing the query. t1 to t2 covers stepping through the rows
  // and reading every cell.
  const auto t0 = Clock::now();
  auto rs = c->PrepareStatement(u"SELECT * FROM plays ORDER BY starttime")->ExecuteQueryPrepared();
  const auto t1 = Clock::now();
  long long n = 0;
  double sum = 0;
  size_t chars = 0;
  while (rs->Next()) {
    // The sum and character count make each cell read count, and they are printed as a check.
    sum += rs->GetTimestamp(1) + rs->GetInt(2) + rs->GetFloat(3) + rs->GetFloat(6);
    for (int col : {4, 5, 7, 8, 9, 10}) chars += rs->GetString(col).size();
    ++n;
  }
  const auto t2 = Clock::now();
  using ms = std::chrono::milliseconds;
  std::printf("rows %lld  fetch %lld ms  read all cells %lld ms  (check %.0f %zu)\n", n,
              static_cast<long long>(std::chrono::duration_cast<ms>(t1 - t0).count()),
              static_cast<long long>(std::chrono::duration_cast<ms>(t2 - t1).count()), sum, chars);
  // The result set and the connection are released before the drivers are finalised.
  rs = nullptr;
  c = nullptr;
  FinalizeDriverLinks();
}
