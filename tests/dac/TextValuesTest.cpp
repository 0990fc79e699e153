// Date-time and decimal text as the drivers exchange it with databases.
#include <gtest/gtest.h>

#include "ADDateTimeText.h"
#include "ADDecimalText.h"

namespace {

// The ISO form writes the time even at midnight and writes milliseconds only when there are some.
// Parsing keeps milliseconds, so ".123456" reads as 123. A time without seconds ("14:30") reads
// with Second 0.
TEST(DateTimeText, WritesAndReadsIsoText) {
  EXPECT_EQ(DateTimeToISOText(EncodeDate(2013, 9, 30)), "2013-09-30 00:00:00");
  EXPECT_EQ(DateTimeToISOText(EncodeDate(2013, 9, 30) + EncodeTime(23, 59, 59, 999)), "2013-09-30 23:59:59.999");
  TSQLTimeStamp ts;
  EXPECT_EQ(ParseISODateTime("2013-05-17T14:30:00.123456Z", ts), TADISOParts::DateTime);
  EXPECT_EQ(ts, (TSQLTimeStamp{2013, 5, 17, 14, 30, 0, 123}));
  EXPECT_EQ(ParseISODateTime("2013-05-17 14:30", ts), TADISOParts::DateTime);
  EXPECT_EQ(ts.Second, 0);
  // Each of these texts is rejected whole: a one-digit month, hour 25, a UTC offset, a leading
  // space, a dot with no digits after it, and minute 60. None of them gives a partial result.
  for (const char* bad : {"", "2013-5-17", "2013-05-17 25:00:00", "2013-05-17 14:30:00+02:00", " 2013-05-17",
                          "2013-05-17 14:30:00.", "14:60"})
    EXPECT_EQ(ParseISODateTime(bad, ts), TADISOParts::None) << bad;
}

// PostgreSQL's output takes more than ISO text: years of more than four
// digits, " BC", UTC offsets; and less: the seconds are always written, no
// "Z". Its fields are taken as the server sends them.
TEST(DateTimeText, PostgreSQLFormAndISOFormDifferWhereTheyShould) {
  struct Case {
    const char* Text;
    TADISOParts ISO;
    TADISOParts PostgreSQL;
    // The same timestamp is expected from every form that accepts the text, so where both forms
    // accept a text they must agree.
    TSQLTimeStamp Read;  // by the form that reads it
  };
  const auto none = TADISOParts::None;
  // Worked cases: "0044-03-15 BC" reads as year -43, so 1 BC is year 0, as in the "0001 … BC" row.
  // Offsets are dropped and the fields are kept as written, so 14:30 with "+02" stays 14:30. A
  // bare time reads on the date 1899-12-30, and PostgreSQL's "24:00:00" keeps hour 24.
  const Case cases[] = {
      {"2013-05-17 14:30:00.5", TADISOParts::DateTime, TADISOParts::DateTime, {2013, 5, 17, 14, 30, 0, 500}},
      {"2013-05-17T14:30:00", TADISOParts::DateTime, TADISOParts::DateTime, {2013, 5, 17, 14, 30, 0, 0}},
      {"2013-05-17", TADISOParts::Date, TADISOParts::Date, {2013, 5, 17, 0, 0, 0, 0}},
      {"14:30:15", TADISOParts::Time, TADISOParts::Time, {1899, 12, 30, 14, 30, 15, 0}},
      {"2013-05-17 14:30:00+02", none, TADISOParts::DateTime, {2013, 5, 17, 14, 30, 0, 0}},
      {"2013-05-17 14:30:00.25-05:30", none, TADISOParts::DateTime, {2013, 5, 17, 14, 30, 0, 250}},
      {"12013-01-02 03:04:05", none, TADISOParts::DateTime, {12013, 1, 2, 3, 4, 5, 0}},
      {"0044-03-15 BC", none, TADISOParts::Date, {-43, 3, 15, 0, 0, 0, 0}},
      {"0001-01-01 00:00:00+00:53:28 BC", none, TADISOParts::DateTime, {0, 1, 1, 0, 0, 0, 0}},
      {"24:00:00", none, TADISOParts::Time, {1899, 12, 30, 24, 0, 0, 0}},
      {"2013-05-17 14:30", TADISOParts::DateTime, none, {2013, 5, 17, 14, 30, 0, 0}},
      {"14:30:00Z", TADISOParts::Time, none, {1899, 12, 30, 14, 30, 0, 0}},
      {"2013-05-17 14:30:00 BC", none, TADISOParts::DateTime, {-2012, 5, 17, 14, 30, 0, 0}},
      {"2013-05-17BC", none, none, {}},
      {"99999-01-01", none, none, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TSQLTimeStamp iso, postgres;
    EXPECT_EQ(ParseISODateTime(c.Text, iso), c.ISO);
    EXPECT_EQ(ParseISODateTime(c.Text, postgres, TADDateTimeTextForm::PostgreSQL), c.PostgreSQL);
    // The timestamp is compared only when the form accepted the text; the cases set no expectation
    // for the output of a rejected parse.
    if (c.ISO != none) {
      EXPECT_EQ(iso, c.Read);
    }
    if (c.PostgreSQL != none) {
      EXPECT_EQ(postgres, c.Read);
    }
  }
}

TEST(DecimalText, IsMadeCanonical) {
  // The canonical form drops a '+', leading zeros and trailing fraction zeros, puts a 0 before a
  // bare fraction and turns negative zero into "0". The 31-digit value comes back unchanged, so
  // the digits are kept as text and not squeezed into a fixed-width number.
  const std::pair<const char*, const char*> cases[] = {
      {".50", "0.5"}, {"-.5", "-0.5"}, {"+3", "3"}, {"12.50", "12.5"}, {"0012.00", "12"},
      {"-0.000", "0"}, {"0", "0"},    {"100", "100"}, {"-123456789012345678901234567890.1", "-123456789012345678901234567890.1"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(CanonicalDecimalText(in), out) << in;
}

}  // namespace
