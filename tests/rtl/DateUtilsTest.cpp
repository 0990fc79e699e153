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
