// The "PG" driver's reading of the server's text output and its parameter
// values, without a server.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ADError.h"
#include "DateUtils.h"
#include "pg/ADPhysPG.h"
#include "pg/PgTypes.h"

namespace {

// Reads server text the way the driver reads a result column: the type OID picks the column type,
// and that picks the parser, which gets the text with an explicit length.
Variant Read(pg::Oid oid, const std::string& text) {
  return pg::TextToVariant(pg::ColumnDataType(oid), text.data(), static_cast<int>(text.size()));
}

TEST(PgTypes, DateAndTimeOutput) {
  struct Case {
    pg::Oid Type;
    const char* Text;
    TSQLTimeStamp Expected;
  };
  // Fractions are cut to milliseconds, years may have five digits, and BC years count with a year
  // 0, so 44 BC gives 1 - 44 = -43. A time gets the date 1899-12-30, and a date gets the time
  // 00:00.
  const Case cases[] = {
      {pg::kTimestampOid, "2013-05-17 14:30:00", TSQLTimeStamp{2013, 5, 17, 14, 30}},
      // Trailing zeros of the fraction are dropped by the server; microseconds are cut.
      {pg::kTimestampOid, "2013-05-17 14:30:00.5", TSQLTimeStamp{2013, 5, 17, 14, 30, 0, 500}},
      {pg::kTimestampOid, "2013-05-17 23:59:59.999999", TSQLTimeStamp{2013, 5, 17, 23, 59, 59, 999}},
      {pg::kTimestampOid, "12013-01-02 03:04:05", TSQLTimeStamp{12013, 1, 2, 3, 4, 5}},
      {pg::kTimestampOid, "0044-03-15 12:00:00 BC", TSQLTimeStamp{-43, 3, 15, 12}},
      // timestamptz: the session's local time, its offset dropped.
      {pg::kTimestampTzOid, "2013-05-17 14:30:00.25+02", TSQLTimeStamp{2013, 5, 17, 14, 30, 0, 250}},
      {pg::kTimestampTzOid, "1900-01-01 00:00:00+00:53:28", TSQLTimeStamp{1900, 1, 1}},
      {pg::kTimestampTzOid, "2013-05-17 14:30:00-05:30", TSQLTimeStamp{2013, 5, 17, 14, 30}},
      {pg::kDateOid, "2013-05-17", TSQLTimeStamp{2013, 5, 17}},
      {pg::kTimeOid, "14:30:00.5", TSQLTimeStamp{1899, 12, 30, 14, 30, 0, 500}},
      {pg::kTimeOid, "00:00:00", TSQLTimeStamp{1899, 12, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const Variant v = Read(c.Type, c.Text);
    // Checked first so that a wrong kind stops the case before AsSQLTimeStamp.
    ASSERT_EQ(v.VarType(), varSQLTimeStamp);
    EXPECT_EQ(v.AsSQLTimeStamp(), c.Expected);
  }
}

// Integers are read up to their type's limits, and float4 comes back as a double.
TEST(PgTypes, NumbersBooleansAndOtherTypes) {
  EXPECT_EQ(Read(pg::kInt2Oid, "-32768"), Variant::FromSmallint(-32768));
  EXPECT_EQ(Read(pg::kInt4Oid, "2147483647"), Variant::FromInteger(2147483647));
  EXPECT_EQ(Read(pg::kInt8Oid, "-9223372036854775808"), Variant::FromInt64(INT64_MIN));
  EXPECT_EQ(Read(pg::kFloat8Oid, "0.1"), Variant::FromDouble(0.1));
  EXPECT_EQ(Read(pg::kFloat8Oid, "1e+300"), Variant::FromDouble(1e300));
  EXPECT_EQ(Read(pg::kFloat4Oid, "-Infinity"), Variant::FromDouble(-INFINITY));
  EXPECT_TRUE(std::isnan(Read(pg::kFloat8Oid, "NaN").AsDouble()));
  EXPECT_EQ(Read(pg::kBoolOid, "t"), Variant::FromBoolean(true));
  EXPECT_EQ(Read(pg::kBoolOid, "f"), Variant::FromBoolean(false));
  // numeric keeps every digit, without trailing zeros of the fraction.
  EXPECT_EQ(Read(pg::kNumericOid, "12345678901234567890.50"), Variant::FromBcd(TBcd{"12345678901234567890.5"}));
  // Zero loses its sign: "-0.00" gives BCD 0.
  EXPECT_EQ(Read(pg::kNumericOid, "-0.00"), Variant::FromBcd(TBcd{"0"}));
  EXPECT_EQ(Read(pg::kNumericOid, "100"), Variant::FromBcd(TBcd{"100"}));
  // A numeric NaN comes back as a double rather than a BCD.
  EXPECT_EQ(Read(pg::kNumericOid, "NaN").VarType(), varDouble);
  // Text in UTF-8, outside the BMP too; unknown types as their text.
  EXPECT_EQ(Read(pg::kTextOid, "Grüße 🎹"), Variant::FromUString(u"Grüße 🎹"));
  // Type 114 has no parser of its own, so its text comes back as a UTF-16 string.
  EXPECT_EQ(Read(114 /* json */, "{\"a\": 1}"), Variant::FromUString(u"{\"a\": 1}"));
  // bytea in hex and in the older escape format.
  EXPECT_EQ(Read(pg::kByteaOid, "\\x00ff41"), Variant::FromAnsiString(std::string("\x00\xff\x41", 3)));
  EXPECT_EQ(Read(pg::kByteaOid, "\\000\\377A"), Variant::FromAnsiString(std::string("\x00\xff\x41", 3)));
  // "\x" with no digits is an empty bytea.
  EXPECT_EQ(Read(pg::kByteaOid, "\\x"), Variant::FromAnsiString(""));
}

// Each text must fail rather than be read in part: trailing characters, 70000 beyond int2, the
// boolean "yes", a timestamp keyword, a date without zero padding, and an odd number of hex
// digits.
TEST(PgTypes, UnreadableTextFailsClearly) {
  for (auto [oid, text] : {std::pair{pg::kInt4Oid, "12x"}, {pg::kInt2Oid, "70000"}, {pg::kBoolOid, "yes"},
                           {pg::kTimestampOid, "infinity"}, {pg::kDateOid, "2013-5-17"}, {pg::kByteaOid, "\\x0"}}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Read(oid, text), EADException);
  }
}

// Each field type maps to the server type OID its value is sent as; 8-bit and wide text share
// text, and ftUnknown gives 0.
TEST(PgTypes, ParametersTakeTheTypeOfTheirDataType) {
  EXPECT_EQ(pg::ParamTypeOid(ftInteger), pg::kInt4Oid);
  EXPECT_EQ(pg::ParamTypeOid(ftSmallint), pg::kInt2Oid);
  EXPECT_EQ(pg::ParamTypeOid(ftLargeint), pg::kInt8Oid);
  EXPECT_EQ(pg::ParamTypeOid(ftFloat), pg::kFloat8Oid);
  EXPECT_EQ(pg::ParamTypeOid(ftFMTBcd), pg::kNumericOid);
  EXPECT_EQ(pg::ParamTypeOid(ftBoolean), pg::kBoolOid);
  EXPECT_EQ(pg::ParamTypeOid(ftDateTime), pg::kTimestampOid);
  EXPECT_EQ(pg::ParamTypeOid(ftDate), pg::kDateOid);
  EXPECT_EQ(pg::ParamTypeOid(ftTime), pg::kTimeOid);
  EXPECT_EQ(pg::ParamTypeOid(ftString), pg::kTextOid);
  EXPECT_EQ(pg::ParamTypeOid(ftWideMemo), pg::kTextOid);
  EXPECT_EQ(pg::ParamTypeOid(ftBlob), pg::kByteaOid);
  EXPECT_EQ(pg::ParamTypeOid(ftUnknown), 0u);
}

TEST(PgTypes, ParameterValuesAsTheServerReadsThem) {
  // Sets the type before the value, since setting a type clears the value, then resolves the bind
  // value and converts it for that type's OID.
  const auto bind = [](TFieldType type, const Variant& v) {
    TADParam p(u"p");
    p.SetDataType(type);
    p.SetValue(v);
    return pg::BindParam(pg::ParamTypeOid(type), ResolveBindValue(p));
  };
  // 14:30:00 plus 500 ms, so the fraction shows up in the text.
  const TDateTime stamp = EncodeDate(2013, 5, 17) + EncodeTime(14, 30, 0, 500);
  struct Case {
    TFieldType Type;
    Variant Value;
    const char* Text;
  };
  // The int64 case is 2^53 + 1, which a double cannot hold, so the exact digits show it is not
  // rounded through a double. The BCD keeps "-12.50" as given, and a whole-second time stamp gets
  // no fraction.
  const Case cases[] = {
      {ftInteger, Variant::FromInteger(-7), "-7"},
      {ftLargeint, Variant::FromInt64(9007199254740993), "9007199254740993"},
      {ftFloat, Variant::FromDouble(0.1), "0.1"},
      {ftFMTBcd, Variant::FromBcd(TBcd{"-12.50"}), "-12.50"},
      {ftBoolean, Variant::FromBoolean(true), "true"},
      {ftDateTime, Variant::FromDate(stamp), "2013-05-17 14:30:00.500"},
      {ftDateTime, Variant::FromDate(EncodeDate(2013, 5, 17)), "2013-05-17 00:00:00"},
      {ftDate, Variant::FromDate(stamp), "2013-05-17"},
      {ftTime, Variant::FromDate(stamp), "14:30:00.500"},
      {ftWideString, Variant::FromUString(u"Grüße 🎹"), "Grüße 🎹"},
      // A value of another kind than the type: the server converts the text.
      {ftString, Variant::FromInteger(5), "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const pg::BoundParam b = bind(c.Type, c.Value);
    // Each of these values goes as non-null text.
    EXPECT_FALSE(b.IsNull);
    EXPECT_FALSE(b.Binary);
    EXPECT_EQ(b.Value, c.Text);
  }
  // A blob goes in binary format with the bytea OID, so its zero byte passes unchanged.
  const pg::BoundParam blob = bind(ftBlob, Variant::FromAnsiString(std::string("\x00\xff", 2)));
  EXPECT_TRUE(blob.Binary);
  EXPECT_EQ(blob.Type, pg::kByteaOid);
  EXPECT_EQ(blob.Value, std::string("\x00\xff", 2));
  // A Null still carries the OID of its declared type.
  const pg::BoundParam null = bind(ftDateTime, Variant::Null());
  EXPECT_TRUE(null.IsNull);
  EXPECT_EQ(null.Type, pg::kTimestampOid);
}

TEST(PgOptions, AdvancedOptionsAreParsedIntoPairs) {
  // Options are blank-separated keyword=value pairs, with blanks allowed around '='; a
  // single-quoted value may hold blanks and '='.
  pg::Options o = pg::ParseAdvancedOptions("sslmode=disable options='-c work_mem=64kB' application_name = x");
  // The parser's order is not checked, so the pairs are sorted before comparing.
  std::sort(o.begin(), o.end());
  EXPECT_EQ(o, (pg::Options{{"application_name", "x"}, {"options", "-c work_mem=64kB"}, {"sslmode", "disable"}}));
  // An unknown keyword and an unterminated quote both fail.
  EXPECT_THROW(pg::ParseAdvancedOptions("nosuchoption=1"), EADException);
  EXPECT_THROW(pg::ParseAdvancedOptions("sslmode='unterminated"), EADException);
}

}  // namespace
