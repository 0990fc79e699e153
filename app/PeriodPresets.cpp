/*
 * Computes, for a given today, the first and last whole day of each period preset. Each case picks
 * a day inside the wanted period, takes that period's start and end, and passes them through
 * Whole, which drops the time of day. Quarters come from stepping back month by month to January,
 * April, July or October.
 */
#include "PeriodPresets.h"

namespace {

int MonthOf(TDateTime d) {
  int y, m, day;
  DecodeDate(d, y, m, day);
  return m;
}

// The day in the first month of d's quarter that the month steps land on.
TDateTime QuarterAnchor(TDateTime d) {
  while (MonthOf(d) % 3 != 1) d = IncMonth(d, -1);
  return d;
}

TPeriod Whole(TDateTime first, TDateTime last) { return {DateOf(first), DateOf(last)}; }

}  // namespace

TDateTime StartOfTheQuarter(TDateTime d) { return StartOfTheMonth(QuarterAnchor(d)); }

// The anchor plus two months lies in the quarter's third month: an April anchor gives June, whose
// end closes the quarter.
TDateTime EndOfTheQuarter(TDateTime d) { return EndOfTheMonth(IncMonth(QuarterAnchor(d), 2)); }

std::optional<TPeriod> PresetPeriod(int Index, TDateTime Today) {
  const TDateTime t = DateOf(Today);
  switch (Index) {
    case ppToday:
      return Whole(t, t);
    case ppThisWeek:
      return Whole(StartOfTheWeek(t), EndOfTheWeek(t));
    case ppThisMonth:
      return Whole(StartOfTheMonth(t), EndOfTheMonth(t));
    case ppThisQuarter:
      return Whole(StartOfTheQuarter(t), EndOfTheQuarter(t));
    case ppThisYear:
      return Whole(StartOfTheYear(t), EndOfTheYear(t));
    case ppYesterday:
      return Whole(IncDay(t, -1), IncDay(t, -1));
    case ppLastWeek: {
      const TDateTime d = IncDay(t, -7);
      return Whole(StartOfTheWeek(d), EndOfTheWeek(d));
    }
    case ppLastMonth: {
      const TDateTime d = IncMonth(t, -1);
      return Whole(StartOfTheMonth(d), EndOfTheMonth(d));
    }
    case ppLastQuarter: {
      // Three months back always lands in the previous quarter: for 31 May, IncMonth gives the end
      // of February, so the quarter is January to March.
      const TDateTime d = IncMonth(t, -3);
      return Whole(StartOfTheQuarter(d), EndOfTheQuarter(d));
    }
    case ppLastYear: {
      const TDateTime d = IncMonth(t, -12);
      return Whole(StartOfTheYear(d), EndOfTheYear(d));
    }
    default:
      return std::nullopt;
  }
}
