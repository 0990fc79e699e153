/*
 * Checks the dates that PresetPeriod gives for each period preset index against a known "today",
 * and which indices give no period at all. Each table case names a preset, a today and the
 * expected first and last day, and the chosen days sit on week, month, quarter, year and leap-day
 * edges. The expected values show that weeks run Monday to Sunday. Every date is compared twice:
 * once as text, so that a failure shows a readable date, and once as an exact TDateTime, which
 * proves that the result holds no time of day. The German list entries are checked by position in
 * PeriodPresetNames.
 */
#include <gtest/gtest.h>

#include <string>

#include "PeriodPresets.h"

namespace {

// A calendar date given as plain numbers, so that the table rows stay short.
struct Date3 {
  int Y, M, D;
};

// One table row. Name becomes the generated test's name and its printed parameter.
struct PresetCase {
  const char* Name;
  int Index;
  Date3 Today, First, Last;
};

// gtest calls this to print a parameter; without it a failing case would be shown as raw bytes
// instead of its name.
void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.Name; }

// Decodes to year-month-day without zero padding, for messages only; a date like 2014-3-9 is
// enough to spot a wrong day.
std::string Show(TDateTime d) {
  int y, m, day;
  DecodeDate(d, y, m, day);
  return std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(day);
}

// EncodeDate gives midnight of the day, which is what a whole-day result must equal exactly.
TDateTime At(Date3 d) { return EncodeDate(d.Y, d.M, d.D); }

class PresetTable : public testing::TestWithParam<PresetCase> {};

TEST_P(PresetTable, GivesFirstAndLastDay) {
  const auto& c = GetParam();
  // Today arrives with a time of day; only its date counts.
  const auto period = PresetPeriod(c.Index, At(c.Today) + 0.75);
  ASSERT_TRUE(period);
  EXPECT_EQ(Show(period->FirstDay), Show(At(c.First)));
  EXPECT_EQ(Show(period->LastDay), Show(At(c.Last)));
  // Whole days: the end-of-period time 23:59:59.999 is gone.
  EXPECT_EQ(period->FirstDay, At(c.First));
  EXPECT_EQ(period->LastDay, At(c.Last));
}

// The last argument names each generated test after PresetCase::Name. These names must stay unique
// and use only letters and digits, or gtest rejects them.
INSTANTIATE_TEST_SUITE_P(
    EdgeDates, PresetTable,
    testing::Values(
        PresetCase{"TodayIsToday", ppToday, {2014, 3, 16}, {2014, 3, 16}, {2014, 3, 16}},
        PresetCase{"ThisWeekOnSunday", ppThisWeek, {2014, 3, 16}, {2014, 3, 10}, {2014, 3, 16}},
        PresetCase{"ThisWeekOnMonday", ppThisWeek, {2014, 3, 17}, {2014, 3, 17}, {2014, 3, 23}},
        PresetCase{"ThisWeekAcrossNewYear", ppThisWeek, {2014, 1, 1}, {2013, 12, 30}, {2014, 1, 5}},
        PresetCase{"ThisMonthInLeapFebruary", ppThisMonth, {2016, 2, 10}, {2016, 2, 1}, {2016, 2, 29}},
        PresetCase{"ThisQuarterFirstMonth", ppThisQuarter, {2014, 1, 15}, {2014, 1, 1}, {2014, 3, 31}},
        PresetCase{"ThisQuarterOnItsFirstDay", ppThisQuarter, {2014, 10, 1}, {2014, 10, 1}, {2014, 12, 31}},
        PresetCase{"ThisQuarterStepBackClamps", ppThisQuarter, {2014, 5, 31}, {2014, 4, 1}, {2014, 6, 30}},
        PresetCase{"ThisQuarterTwoSteps", ppThisQuarter, {2014, 8, 31}, {2014, 7, 1}, {2014, 9, 30}},
        PresetCase{"ThisYear", ppThisYear, {2014, 7, 4}, {2014, 1, 1}, {2014, 12, 31}},
        PresetCase{"YesterdayAcrossNewYear", ppYesterday, {2014, 1, 1}, {2013, 12, 31}, {2013, 12, 31}},
        PresetCase{"LastWeekOnMonday", ppLastWeek, {2014, 3, 17}, {2014, 3, 10}, {2014, 3, 16}},
        PresetCase{"LastWeekOnSunday", ppLastWeek, {2014, 3, 16}, {2014, 3, 3}, {2014, 3, 9}},
        PresetCase{"LastWeekSpansTheNewYear", ppLastWeek, {2014, 1, 8}, {2013, 12, 30}, {2014, 1, 5}},
        PresetCase{"LastWeekInTheOldYear", ppLastWeek, {2014, 1, 3}, {2013, 12, 23}, {2013, 12, 29}},
        PresetCase{"LastMonthFromMarch31", ppLastMonth, {2014, 3, 31}, {2014, 2, 1}, {2014, 2, 28}},
        PresetCase{"LastMonthInLeapYear", ppLastMonth, {2016, 3, 31}, {2016, 2, 1}, {2016, 2, 29}},
        PresetCase{"LastMonthFromJanuary", ppLastMonth, {2014, 1, 15}, {2013, 12, 1}, {2013, 12, 31}},
        PresetCase{"LastQuarterFromJanuary", ppLastQuarter, {2014, 1, 15}, {2013, 10, 1}, {2013, 12, 31}},
        PresetCase{"LastQuarterFromMay31", ppLastQuarter, {2014, 5, 31}, {2014, 1, 1}, {2014, 3, 31}},
        PresetCase{"LastQuarterFromOctober1", ppLastQuarter, {2014, 10, 1}, {2014, 7, 1}, {2014, 9, 30}},
        // 30 June - 3 months is 30 March, stepped back to 28 February, 28 January.
        PresetCase{"LastQuarterFromJune30", ppLastQuarter, {2014, 6, 30}, {2014, 1, 1}, {2014, 3, 31}},
        // 31 December - 3 months is 30 September, stepped back to 30 August, 30 July.
        PresetCase{"LastQuarterFromDecember31", ppLastQuarter, {2014, 12, 31}, {2014, 7, 1}, {2014, 9, 30}},
        PresetCase{"LastQuarterFromMarch31", ppLastQuarter, {2014, 3, 31}, {2013, 10, 1}, {2013, 12, 31}},
        PresetCase{"LastYearFromLeapDay", ppLastYear, {2016, 2, 29}, {2015, 1, 1}, {2015, 12, 31}}),
    [](const testing::TestParamInfo<PresetCase>& info) { return std::string(info.param.Name); });

// No period comes back for "Alle", for the custom range, for -1 (nothing selected) or for 12,
// whatever the day.
TEST(PeriodPresets, AllCustomAndNothingSelectedHaveNoPeriod) {
  for (const int index : {int(ppAll), int(ppCustom), -1, 12})
    EXPECT_FALSE(PresetPeriod(index, EncodeDate(2014, 3, 16))) << index;
}

// These checks pin the enum values to the displayed texts, so a reordered list breaks the test.
TEST(PeriodPresets, ListEntriesInOrder) {
  EXPECT_EQ(std::u16string(PeriodPresetNames[ppAll]), u"Alle");
  EXPECT_EQ(std::u16string(PeriodPresetNames[ppLastQuarter]), u"Letztes Quartal");
  EXPECT_EQ(std::u16string(PeriodPresetNames[ppCustom]), u"Benutzerdefiniert");
}

}  // namespace
