#include <gtest/gtest.h>

#include "DateUtils.h"

TEST(DateUtils, EncodeAndDecodeRoundTrip) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(2013, 9, 30), 41547.0);
  const TDateTime t = EncodeDate(2013, 5, 17) + EncodeTime(14, 30, 0, 0);
  EXPECT_NEAR(t, 41411.604166666, 1e-8);
  const auto p = DecodeDateTime(-1.25);
  EXPECT_EQ(p.Year, 1899);
  EXPECT_EQ(p.Month, 12);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 6);
}

TEST(DateUtils, EncodeFailuresCarryThePlatformMessages) {
  try {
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
  EXPECT_EQ(IncMonth(EncodeDate(2014, 3, 31), -1), EncodeDate(2014, 2, 28));
  EXPECT_EQ(IncMonth(EncodeDate(2016, 3, 31), -1), EncodeDate(2016, 2, 29));
  EXPECT_EQ(IncMonth(EncodeDate(2014, 1, 15), -1), EncodeDate(2013, 12, 15));
  EXPECT_EQ(IncMonth(EncodeDate(2014, 5, 31), -12), EncodeDate(2013, 5, 31));
  EXPECT_EQ(DayOfTheWeek(EncodeDate(2013, 9, 30)), 1);  // Monday
  EXPECT_EQ(DayOfTheWeek(EncodeDate(2014, 3, 16)), 7);  // Sunday
}

// Before 30 December 1899 the day is cut toward zero and the time of day
// counts forwards from it, as DecodeDateTime splits such values.
TEST(DateUtils, ValuesBeforeTheEpochKeepTheirDayAndTime) {
  const TDateTime friday6am = -1.25;  // 29 December 1899, 06:00
  EXPECT_EQ(DayOfTheWeek(friday6am), 5);
  EXPECT_EQ(IncMonth(friday6am, 1), EncodeDate(1900, 1, 29) + 0.25);
  EXPECT_EQ(IncMonth(EncodeDate(1900, 1, 29) + 0.25, -1), friday6am);
  EXPECT_EQ(StartOfTheWeek(friday6am), EncodeDate(1899, 12, 25));
  const auto end = DecodeDateTime(EndOfTheMonth(EncodeDate(1899, 11, 10)));
  EXPECT_EQ(end.Month, 11);
  EXPECT_EQ(end.Day, 30);
  EXPECT_EQ(end.Hour, 23);
  const auto sunday = DecodeDateTime(EndOfTheWeek(friday6am));
  EXPECT_EQ(sunday.Year, 1899);
  EXPECT_EQ(sunday.Day, 31);
  EXPECT_EQ(sunday.MSec, 999);
}
