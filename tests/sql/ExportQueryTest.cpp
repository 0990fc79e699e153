// The export's two queries, as the export runs them, on a small playout
// database in a file.
#include "PlayoutDatabase.h"
#include "SqlTestSupport.h"

namespace {

using namespace testsupport;

// Rows around the period edges: station 1 plays just before and at midnight of 1 September, one at
// the last millisecond of 30 September, one at midnight of 1 October, a play of station 2, a play
// of item 99 that has no items row, and item 4 with a NULL duration and no attributes; item 2 has
// two Komponist rows.
const char kRows[] = R"(
INSERT INTO config VALUES ('schemaversion', '20');
INSERT INTO items VALUES (1, 'Artist One', 'Title One', 180.5);
INSERT INTO items VALUES (2, 'Zwei', 'Grüße', 200);
INSERT INTO items VALUES (3, 'Three', 'Last Minute', 60);
INSERT INTO items VALUES (4, 'Four', 'No Attributes', 90);
INSERT INTO item_attributes VALUES (1, 'Komponist', 'Komp One');
INSERT INTO item_attributes VALUES (1, 'Labelcode', 'LC 01234');
INSERT INTO item_attributes VALUES (1, 'Label', 'Label One');
INSERT INTO item_attributes VALUES (1, 'ISRC', 'DEA123456789');
INSERT INTO item_attributes VALUES (2, 'Komponist', 'Erster');
INSERT INTO item_attributes VALUES (2, 'Komponist', 'Zweiter');
INSERT INTO item_attributes VALUES (3, 'Label', 'Label Three');
INSERT INTO playlistlog VALUES (1, 1, '2013-08-31 23:59:59', 1, 10);
INSERT INTO playlistlog VALUES (2, 1, '2013-09-01 00:00:00', 1, 180);
INSERT INTO playlistlog VALUES (3, 1, '2013-09-15 12:00:00', 2, 199.5);
INSERT INTO playlistlog VALUES (4, 1, '2013-09-30 23:59:59.999', 3, 60);
INSERT INTO playlistlog VALUES (5, 1, '2013-10-01 00:00:00', 1, 30);
INSERT INTO playlistlog VALUES (6, 2, '2013-09-10 10:00:00', 1, 180);
INSERT INTO playlistlog VALUES (7, 1, '2013-09-20 08:00:00', 99, 180);
INSERT INTO playlistlog VALUES (8, 1, '2013-09-21 09:00:00', 4, NULL);
)";

class ExportQueryTest : public sqltest::TempDirTest {
 protected:
  // Each test gets a fresh file with the playout schema and these rows; the setup connection is
  // released when SetUp returns, before Export opens its own.
  void SetUp() override {
    TempDirTest::SetUp();
    connectionString = u"DriverID=SQLite;Database=" + Path("playout.db");
    auto setup = CreateSQLConnection(connectionString);
    for (const PlayoutTable& table : PlayoutSchema()) setup->PrepareStatement(table.Create)->ExecuteUpdatePrepared();
    sqltest::RunScript(setup, kRows);
  }

  // Fields in the order of the query's columns 1 to 10, as Export fills them by position.
  struct Line {
    TDateTime start;
    int item;
    double duration;
    std::u16string artist, title;
    double itemDuration;
    std::u16string komponist, labelcode, label, isrc;
  };

  // Runs the export's read the way the export does.
  std::vector<Line> Export(bool withPeriod, TDateTime firstDay = 0, TDateTime lastDay = 0) {
    auto c = CreateSQLConnection(connectionString);
    // The schema version is read before the play log, as in the export, and must be the 20 stored
    // in config.
    auto schema = c->PrepareStatement(kSchemaVersionQuery);
    auto version = schema->ExecuteQueryPrepared();
    EXPECT_TRUE(version->Next());
    EXPECT_EQ(version->GetString(1), u"20");

    auto st = c->PrepareStatement(PlayLogQueryText(withPeriod));
    st->SetIntByName(u"station", 1);
    if (withPeriod) {
      // DateOf drops the time of day, and the upper bound is the midnight after the last day: a
      // picker value of 30 September 07:52 becomes 1 October 00:00.
      st->SetTimestampByName(u"firstday", DateOf(firstDay));
      st->SetTimestampByName(u"lastday", DateOf(lastDay) + 1);
    }
    auto rs = st->ExecuteQueryPrepared();
    std::vector<Line> lines;
    while (rs->Next())
      lines.push_back({rs->GetTimestamp(1), rs->GetInt(2), rs->GetFloat(3), rs->GetString(4), rs->GetString(5),
                       rs->GetFloat(6), rs->GetString(7), rs->GetString(8), rs->GetString(9), rs->GetString(10)});
    return lines;
  }

  // Date part plus time-of-day fraction, e.g. At(2013, 9, 1) is midnight with no fraction.
  static TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
  }

  std::u16string connectionString;
};

TEST_F(ExportQueryTest, PeriodRunsFromFirstMidnightUpToTheMidnightAfterTheLastDay) {
  // The pickers may hold a time of day; only their days count.
  const auto lines = Export(true, At(2013, 9, 1, 7, 52, 59, 713), At(2013, 9, 30, 7, 52, 59, 713));
  // Five rows: play 2, play 3 twice for its two composers, play 8 and play 4; play 7 drops out
  // because item 99 has no items row.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].start, At(2013, 9, 1));  // exactly 00:00 of the first day: in
  EXPECT_EQ(lines[0].item, 1);
  EXPECT_EQ(lines[0].duration, 180.0);
  EXPECT_EQ(lines[0].artist, u"Artist One");
  EXPECT_EQ(lines[0].itemDuration, 180.5);
  EXPECT_EQ(lines[0].komponist, u"Komp One");
  EXPECT_EQ(lines[0].labelcode, u"LC 01234");
  EXPECT_EQ(lines[0].label, u"Label One");
  EXPECT_EQ(lines[0].isrc, u"DEA123456789");
  // Two composer rows give the play twice.
  EXPECT_EQ(lines[1].title, u"Grüße");
  EXPECT_EQ(lines[2].title, u"Grüße");
  EXPECT_NE(lines[1].komponist, lines[2].komponist);
  EXPECT_EQ(lines[1].duration, 199.5);
  // Missing attributes and a NULL duration read as empty text and 0.
  EXPECT_EQ(lines[3].item, 4);
  EXPECT_EQ(lines[3].duration, 0.0);
  EXPECT_EQ(lines[3].komponist, u"");
  EXPECT_EQ(lines[3].isrc, u"");
  // The last millisecond of the last day is in; 00:00 after it is not.
  EXPECT_NEAR(lines[4].start, At(2013, 9, 30, 23, 59, 59, 999), 1e-9);
  EXPECT_EQ(lines[4].label, u"Label Three");
}

TEST_F(ExportQueryTest, SingleDayAndReversedPeriod) {
  // First and last day equal give the window 1 September 00:00 to 2 September 00:00, holding only
  // play 2.
  const auto day = Export(true, At(2013, 9, 1), At(2013, 9, 1));
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(day[0].start, At(2013, 9, 1));
  // With the first day after the last, the lower bound lies after the upper one and no row
  // matches.
  EXPECT_TRUE(Export(true, At(2013, 9, 30), At(2013, 9, 1)).empty());
}

TEST_F(ExportQueryTest, WithoutPeriodEveryPlayOfTheStationWhoseItemExists) {
  const auto lines = Export(false);
  std::vector<int> items;
  for (const auto& l : lines) items.push_back(l.item);
  // Station 1's plays in start order from 31 August to 1 October, item 2 twice for its composers,
  // item 99 left out.
  EXPECT_EQ(items, (std::vector<int>{1, 1, 2, 2, 4, 3, 1}));
  EXPECT_EQ(lines.front().start, At(2013, 8, 31, 23, 59, 59));
  EXPECT_EQ(lines.back().start, At(2013, 10, 1));
}

}  // namespace
