/*
 * Pins down the date arithmetic on TDateTime, a double that counts days from 30 December 1899 and
 * holds the time of day as its fraction. The tests cover encoding and decoding, the messages of
 * failed encodes, month and week shifts, and values before the epoch. They also fix how a value is
 * rounded to whole milliseconds, the count from which DecodeDateTime takes its parts.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "DateUtils.h"

TEST(DateUtils, EncodeAndDecodeRoundTrip) {
  // Day zero is the epoch itself, and 30 September 2013 lies 41547 days after it.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(2013, 9, 30), 41547.0);
  // 14:30 is 0.6041666... of a day, added to day 41411.
  const TDateTime t = EncodeDate(2013, 5, 17) + EncodeTime(14, 30, 0, 0);
  EXPECT_NEAR(t, 41411.604166666, 1e-8);
  // -1.25 is day -1, 29 December 1899, with 0.25 of a day counted forwards from that day, which
  // gives 06:00 rather than 18:00.
  const auto p = DecodeDateTime(-1.25);
  EXPECT_EQ(p.Year, 1899);
  EXPECT_EQ(p.Month, 12);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 6);
}

TEST(DateUtils, EncodeFailuresCarryThePlatformMessages) {
  try {
    // 2014 is no leap year, so 29 February must be rejected, just as hour 24 is below.
    EncodeDate(2014, 2, 29);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Invalid argument to date encode");
  }
  try {
    EncodeTime(24, 0, 0, 0);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Invalid argument to time encode");
  }
}

TEST(DateUtils, MonthShiftKeepsDayUnlessTargetIsShorter) {
  // 31 March minus one month clamps to the last day of February, which is 28 in 2014 and 29 in
  // 2016; a shift over a year boundary moves the year as well.
  EXPECT_EQ(IncMonth(EncodeDate(2014, 3, 31), -1), EncodeDate(2014, 2, 28));
  EXPECT_EQ(IncMonth(EncodeDate(2016, 3, 31), -1), EncodeDate(2016, 2, 29));
  EXPECT_EQ(IncMonth(EncodeDate(2014, 1, 15), -1), EncodeDate(2013, 12, 15));
  EXPECT_EQ(IncMonth(EncodeDate(2014, 5, 31), -12), EncodeDate(2013, 5, 31));
  // Weeks run from Monday as 1 to Sunday as 7.
  EXPECT_EQ(DayOfTheWeek(EncodeDate(2013, 9, 30)), 1);  // Monday
  EXPECT_EQ(DayOfTheWeek(EncodeDate(2014, 3, 16)), 7);  // Sunday
}

// Before 30 December 1899 the day is cut toward zero and the time of day
// counts forwards from it, as DecodeDateTime splits such values.
TEST(DateUtils, ValuesBeforeTheEpochKeepTheirDayAndTime) {
  const TDateTime friday6am = -1.25;  // 29 December 1899, 06:00
  EXPECT_EQ(DayOfTheWeek(friday6am), 5);
  // The time of 0.25 is carried across the shift in both directions, so the negative value comes
  // back exactly.
  EXPECT_EQ(IncMonth(friday6am, 1), EncodeDate(1900, 1, 29) + 0.25);
  EXPECT_EQ(IncMonth(EncodeDate(1900, 1, 29) + 0.25, -1), friday6am);
  // The Monday of that week, four days before Friday 29 December.
  EXPECT_EQ(StartOfTheWeek(friday6am), EncodeDate(1899, 12, 25));
  // The month's end is its last day at 23 hours, and the week's end is Sunday 31 December at
  // millisecond 999, the last instant of that day.
  const auto end = DecodeDateTime(EndOfTheMonth(EncodeDate(1899, 11, 10)));
  EXPECT_EQ(end.Month, 11);
  EXPECT_EQ(end.Day, 30);
  EXPECT_EQ(end.Hour, 23);
  const auto sunday = DecodeDateTime(EndOfTheWeek(friday6am));
  EXPECT_EQ(sunday.Year, 1899);
  EXPECT_EQ(sunday.Day, 31);
  EXPECT_EQ(sunday.MSec, 999);
}

// A date-time's milliseconds come from its exact value times 86,400,000,
// rounded to the nearest integer with an exact half going to the even
// neighbour. The expected counts were worked out with exact rational
// arithmetic; the double product would round first and miss several.
TEST(DateUtils, MillisecondsComeFromTheExactProduct) {
  // Why is passed to SCOPED_TRACE, so a failing row names the rounding case it checks.
  struct Case {
    double Value;
    int64_t MSecs;
    const char* Why;
  };
  const Case cases[] = {
      {43556.933128755787, 3763319022325, "exactly ...324.5000001: up (the double product is ...324.5)"},
      {-43556.933128755787, -3763319022325, "the same before 1899"},
      {45846.52436587384, 3961139705211, "exactly ...211.49978: down"},
      {43477.34932058449, 3756442981299, "exactly ...298.50023: up"},
      {0.00048828125, 42188, "1/2048: exactly 42187.5, to the even neighbour above"},
      {0.00146484375, 126562, "3/2048: exactly 126562.5, to the even neighbour below"},
      {41411.00048828125, 3577910442188, "an exact half in 2013, up to even"},
      {41411.00146484375, 3577910526562, "an exact half in 2013, down to even"},
      {-0.00048828125, -42188, "an exact half before 1899"},
      {-0.00146484375, -126562, "an exact half before 1899"},
      {1.736111111111111e-08, 1, "1.49999999999999998: down (the double product is 1.5)"},
      {-1.736111111111111e-08, -1, "the same, negative"},
      {2.8935185185185185e-08, 3, "2.50000000000000005: up (the double product is 2.5)"},
      {5.787037037037037e-09, 0, "just below one half"},
      {1e-300, 0, "tiny"},
      {5e-324, 0, "the smallest subnormal"},
      {0.0, 0, "zero"},
      {-0.0, 0, "negative zero"},
      {106751991167.30064, 9223372036854775635, "near the top of 64 bits (the double product is 2^63)"},
      {-106751991167.30064, -9223372036854775635, "near the bottom of 64 bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    // The throwing form and the Try form must give the same count for every row.
    EXPECT_EQ(DateTimeToMSecs(c.Value), c.MSecs);
    int64_t ms = 0;
    EXPECT_TRUE(TryDateTimeToMSecs(c.Value, ms));
    EXPECT_EQ(ms, c.MSecs);
  }
  // These values give a count beyond 64 bits, or none at all for NaN and the infinities: the
  // throwing form raises EInvalidOp and the Try form returns false.
  for (double beyond : {106751991167.30066, -106751991167.30066, 1e300, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(beyond);
    EXPECT_THROW(DateTimeToMSecs(beyond), EInvalidOp);
    int64_t ms = 0;
    EXPECT_FALSE(TryDateTimeToMSecs(beyond, ms));
  }
  // The split into date and time starts from that count: 1 April 2019,
  // 22:23:42.325.
  const TDateTimeParts p = DecodeDateTime(43556.933128755787);
  // The parts come from the count 3763319022325 in the first row, so its rounding up to .325 shows
  // here as well.
  EXPECT_EQ((std::vector<int>{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec}),
            (std::vector<int>{2019, 4, 1, 22, 23, 42, 325}));
  // NaN has no count, so decoding raises the same error.
  EXPECT_THROW(DecodeDateTime(std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
}
