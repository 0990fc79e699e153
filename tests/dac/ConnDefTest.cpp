#include <gtest/gtest.h>

#include "ADConnDef.h"

namespace {

struct ParseCase {
  const char* text;
  std::vector<std::pair<const char*, const char*>> expected;  // in order
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.text; }
};

class ConnectionStringParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConnectionStringParse, GivesThePairs) {
  const auto& c = GetParam();
  const auto params = ParseConnectionString(U(c.text));
  ASSERT_EQ(params.Count(), static_cast<int>(c.expected.size())) << c.text;
  for (size_t i = 0; i < c.expected.size(); ++i) {
    EXPECT_EQ(params.Items()[i].first, U(c.expected[i].first)) << c.text;
    EXPECT_EQ(params.Items()[i].second, U(c.expected[i].second)) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStringParse,
    ::testing::Values(
        ParseCase{"DriverID=SQLite;Database=/tmp/a.db", {{"DriverID", "SQLite"}, {"Database", "/tmp/a.db"}}},
        ParseCase{"DriverID=SQLite;/tmp/a.db", {{"DriverID", "SQLite"}, {"Database", "/tmp/a.db"}}},
        ParseCase{" DriverID = PG ; Server = h ;; ", {{"DriverID", "PG"}, {"Server", "h"}}},
        ParseCase{"Password=\"a;b\";User_Name=u", {{"Password", "a;b"}, {"User_Name", "u"}}},
        ParseCase{"Password={x}}y;z};DriverID=PG", {{"Password", "x}y;z"}, {"DriverID", "PG"}}},
        ParseCase{"Password=\" padded \"", {{"Password", " padded "}}},
        // A quote that does not close before ";" is ordinary text.
        ParseCase{"Password=\"ab;c", {{"Password", "\"ab"}, {"Database", "c"}}},
        ParseCase{"Server=a=b", {{"Server", "a=b"}}},
        ParseCase{"database=x;DATABASE=y", {{"database", "y"}}},
        ParseCase{"Database=;DriverID=SQLite", {{"Database", ""}, {"DriverID", "SQLite"}}}));

TEST(ConnectionDef, KeysIgnoreCaseOfAsciiLettersOnly) {
  auto params = ParseConnectionString(u"driverid=SQLite");
  EXPECT_EQ(params.DriverID(), u"SQLite");
  EXPECT_TRUE(params.HasValue(u"DRIVERID"));
  EXPECT_FALSE(SameTextAZ(u"Ä", u"ä"));
  EXPECT_TRUE(SameTextAZ(u"Station_1", u"sTATION_1"));
  params.SetValue(u"DRIVERID", u"PG");
  EXPECT_EQ(params.Items()[0].first, u"driverid");
  EXPECT_EQ(params.DriverID(), u"PG");
}

TEST(ConnectionDef, AStringWithoutEqualsSignNamesADefinition) {
  EXPECT_FALSE(IsConnectionStringWithPairs(u""));
  EXPECT_FALSE(IsConnectionStringWithPairs(u"MyPlayout"));
  EXPECT_TRUE(IsConnectionStringWithPairs(u"DriverID=SQLite"));
}

}  // namespace
