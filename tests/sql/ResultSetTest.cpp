// Walks and cursor states of a result set, on rows fetched from SQLite.
#include "SqlTestSupport.h"

namespace {

using sqltest::MessageOf;

// Each test gets a fresh SQLite connection; Run prepares, runs and fetches in one step.
class ResultSetTest : public ::testing::Test {
 protected:
  IPtr<ISQLResultSet> Run(const char16_t* sql) { return connection->PrepareStatement(sql)->ExecuteQueryPrepared(); }
  IPtr<ISQLResultSet> ThreeRows() { return Run(u"SELECT 0 AS n UNION ALL SELECT 1 UNION ALL SELECT 2"); }
  IPtr<ISQLConnection> connection = CreateSQLConnection(u"DriverID=SQLite");
};

// True only when GetValue(1) raises EAssertionFailed with a message starting "Assertion failure
// (". No exception gives false, and other exceptions pass through.
bool ReadFails(const IPtr<ISQLResultSet>& rs) {
  try {
    rs->GetValue(1);
  } catch (const EAssertionFailed& e) {
    return std::string(e.what()).rfind("Assertion failure (", 0) == 0;
  }
  return false;
}

// An empty result rejects reads before Next, after Next and after First alike.
TEST_F(ResultSetTest, EmptyResult) {
  auto rs = Run(u"SELECT 1 WHERE 0");
  EXPECT_TRUE(ReadFails(rs));
  EXPECT_FALSE(rs->Next());
  EXPECT_TRUE(ReadFails(rs));
  EXPECT_FALSE(rs->First());
  EXPECT_TRUE(ReadFails(rs));
}

TEST_F(ResultSetTest, NextWalkVisitsEveryRowThenStaysPast) {
  auto rs = ThreeRows();
  EXPECT_TRUE(ReadFails(rs));  // before the first row
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(rs->Next());
    EXPECT_EQ(rs->GetInt(1), i);
  }
  EXPECT_FALSE(rs->Next());
  EXPECT_FALSE(rs->Next());
  EXPECT_TRUE(ReadFails(rs));
  ASSERT_TRUE(rs->First());  // starts again from any state
  EXPECT_EQ(rs->GetInt(1), 0);
  ASSERT_TRUE(rs->Next());
  EXPECT_EQ(rs->GetInt(1), 1);
}

// First already stands on row 0, so the following Next goes on from row 1.
TEST_F(ResultSetTest, FirstThenNextSkipsTheFirstRow) {
  auto rs = ThreeRows();
  ASSERT_TRUE(rs->First());
  std::vector<int> seen;
  while (rs->Next()) seen.push_back(rs->GetInt(1));
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(ResultSetTest, ColumnNumbersCountFromOne) {
  auto rs = Run(u"SELECT 10, 20");
  ASSERT_TRUE(rs->Next());
  EXPECT_EQ(rs->GetInt(1), 10);
  EXPECT_EQ(rs->GetInt(2), 20);
  // Column 0, one past the last, negatives and both extremes all raise.
  for (int32_t column : {0, 3, -1, INT32_MIN, INT32_MAX})
    EXPECT_THROW(rs->GetValue(column), EAssertionFailed) << column;
  EXPECT_EQ(rs->GetInt(2), 20);  // a failed read changes nothing
}

TEST_F(ResultSetTest, NullIsOnlyNull) {
  // Only SQL NULL counts as null; an empty string, 0 and an empty blob do not.
  auto rs = Run(u"SELECT NULL, '', 0, x'', CAST(5 AS INTEGER)");
  ASSERT_TRUE(rs->Next());
  EXPECT_TRUE(rs->IsNull(1));
  EXPECT_TRUE(rs->GetValue(1).IsNull());
  for (int c = 2; c <= 4; ++c) EXPECT_FALSE(rs->IsNull(c)) << c;
  connection->PrepareStatement(u"CREATE TABLE t(i INTEGER)")->ExecuteUpdatePrepared();
  connection->PrepareStatement(u"INSERT INTO t VALUES (5)")->ExecuteUpdatePrepared();
  auto ints = Run(u"SELECT i FROM t");
  ASSERT_TRUE(ints->Next());
  EXPECT_EQ(ints->GetValue(1), Variant::FromInteger(5));  // an INTEGER column gives Integer
}

// Both references move one cursor, so the two Next calls reach row 1. The rows stay readable after
// the connection is dropped.
TEST_F(ResultSetTest, TwoReferencesShareOneCursorAndTheTableOutlivesTheConnection) {
  auto rs = ThreeRows();
  IPtr<ISQLResultSet> other = rs;
  rs->Next();
  other->Next();
  EXPECT_EQ(rs->GetInt(1), 1);
  connection = nullptr;  // the rows are in memory
  EXPECT_TRUE(rs->Next());
  EXPECT_EQ(other->GetInt(1), 2);
}

TEST_F(ResultSetTest, AnswersForItsInterfaceOnly) {
  auto rs = ThreeRows();
  EXPECT_TRUE(Supports<IInterface>(rs));
  EXPECT_TRUE(Supports<ISQLResultSet>(rs));
  EXPECT_FALSE(Supports<ISQLConnection>(rs));
}

}  // namespace
