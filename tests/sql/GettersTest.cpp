// The typed getters on real SQLite columns (the conversion tables themselves
// belong to the run-time library's tests).
#include "SqlTestSupport.h"
#include "UserLocale.h"

namespace {

class GettersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sqltest::RunScript(c,
                       "CREATE TABLE t(ts TIMESTAMP, dt DATETIME, i INTEGER, big INTEGER, r DOUBLE PRECISION,"
                       " v VARCHAR(20), b BLOB, tx TEXT);"
                       "INSERT INTO t VALUES ('2013-05-17 14:30:00', '2013-05-17 14:30:00', -5, 2147483648, 2.5,"
                       " 'Grüße', x'00FF', 'True');"
                       "INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);");
    rs = c->PrepareStatement(u"SELECT * FROM t ORDER BY ts IS NULL")->ExecuteQueryPrepared();
  }
  IPtr<ISQLConnection> c = CreateSQLConnection(u"DriverID=SQLite");
  IPtr<ISQLResultSet> rs;
};

TEST_F(GettersTest, ValuesInTheirTypes) {
  ASSERT_TRUE(rs->Next());
  const TDateTime when = EncodeDate(2013, 5, 17) + EncodeTime(14, 30, 0, 0);
  for (int column : {1, 2}) {
    EXPECT_NEAR(rs->GetTimestamp(column), when, 1e-9) << column;
    // Date and time getters cut nothing off.
    EXPECT_EQ(rs->GetDate(column), rs->GetTimestamp(column));
    EXPECT_EQ(rs->GetTime(column), rs->GetTimestamp(column));
    EXPECT_EQ(rs->GetFloat(column), rs->GetTimestamp(column));
  }
  EXPECT_EQ(rs->GetInt(3), -5);
  EXPECT_EQ(rs->GetString(3), u"-5");
  EXPECT_THROW(rs->GetInt(4), EVariantOverflowError);  // an INTEGER beyond 32 bits
  EXPECT_EQ(rs->GetFloat(4), 2147483648.0);
  EXPECT_EQ(rs->GetFloat(5), 2.5);
  EXPECT_EQ(rs->GetInt(5), 2);  // ties to even
  EXPECT_EQ(rs->GetString(6), u"Grüße");
  {
    const testsupport::TUserLocale western(testsupport::kWesternLocale);
    EXPECT_EQ(rs->GetBinaryStream(6), "Gr\xFC\xDF" "e");  // text as 8 bits in Windows-1252
  }
  EXPECT_EQ(rs->GetBinaryStream(7), std::string("\0\xFF", 2));
  EXPECT_EQ(rs->GetInt(8), 1);  // the text True
  EXPECT_THROW(rs->GetFloat(6), EVariantTypeCastError);
  EXPECT_EQ(rs->GetInt(3), -5);  // a failed read leaves the row as it was
}

TEST_F(GettersTest, NullReadsAsTheEmptyValue) {
  ASSERT_TRUE(rs->Next());
  ASSERT_TRUE(rs->Next());
  for (int column = 1; column <= 8; ++column) {
    EXPECT_TRUE(rs->IsNull(column));
    EXPECT_EQ(rs->GetString(column), u"");
    EXPECT_EQ(rs->GetInt(column), 0);
    EXPECT_EQ(rs->GetFloat(column), 0.0);
    EXPECT_EQ(rs->GetDate(column), 0.0);
    EXPECT_EQ(rs->GetTime(column), 0.0);
    EXPECT_EQ(rs->GetTimestamp(column), 0.0);
    EXPECT_EQ(rs->GetBinaryStream(column), "");
  }
}

}  // namespace
