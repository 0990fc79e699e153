/*
 * Converts between calendar dates, times of day and TDateTime day counts, and derives weekdays,
 * month steps and period bounds. Dates pass through a day count from 1970-01-01 (DaysFromCivil,
 * CivilFromDays), moved by kDelphiEpochOffset to the 1899-12-30 origin. Splitting a value for
 * display goes through an exact millisecond count (TryDateTimeToMSecs). The calendar helpers
 * further down instead cut the value toward zero with WholeDays and TimeOfDay and rebuild it with
 * Combine, so values before the origin keep their forward time of day.
 */
#include "DateUtils.h"

#include <cmath>
#include <ctime>

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Callers must pass month 1..12, because kDays is indexed by month - 1 without a check; February
// gains a day in leap years, so 1900 gives 28 and 2000 gives 29.
int DaysInAMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from civil, after H. Hinnant's algorithm; day 0 is 1970-01-01.
static int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counting the year from March makes the leap day the year's last, so doy needs no leap
  // correction; 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097
  // + 135080 - 719468 = 0.
  y -= m <= 2;
  // Floor division for negative years keeps yoe in 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

static void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Inverse of DaysFromCivil: 719468 moves the origin to 0000-03-01, eras of 146097 days are
  // floored, and the March-based month mp 0..11 maps back to 1..12, with January and February
  // moved into the next year.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// 1899-12-30 relative to 1970-01-01.
static constexpr int64_t kDelphiEpochOffset = -25569;

// Adding 25569 moves the origin from 1970 to 1899-12-30, so 1970-01-01 is day 25569 and 1899-12-30
// is day 0.
int64_t DateToDays(int year, int month, int day) {
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDelphiEpochOffset;
}

void DaysToDate(int64_t days, int& year, int& month, int& day) {
  int64_t y;
  unsigned m, d;
  CivilFromDays(days + kDelphiEpochOffset, y, m, d);
  year = static_cast<int>(y);
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // Years outside 1..9999 and days past the month's end, such as 30 February or 31 April, are
  // refused before any arithmetic.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  result = static_cast<double>(DateToDays(year, month, day));
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || msec < 0 ||
      msec >= 1000)
    return false;
  // The largest count, for 23:59:59.999, is 86,399,999; it fits an int, and dividing by
  // MSecsPerDay gives a fraction below 1.
  result = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError(u"Invalid argument to date encode");
  return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, msec, r)) throw EConvertError(u"Invalid argument to time encode");
  return r;
}

bool TryDateTimeToMSecs(TDateTime value, int64_t& result) {
  if (!std::isfinite(value)) return false;
  if (value == 0.0) {
    result = 0;
    return true;
  }
  // |value| = mantissa * 2^-shift with a 53-bit integer mantissa; times
  // 86,400,000 (below 2^27) the product takes at most 80 bits, so it is held
  // exactly in 128.
  int exponent = 0;
  // fraction lies in [0.5, 1), so ldexp(fraction, 53) is an integer mantissa M in [2^52, 2^53) and
  // |value| = M / 2^shift.
  const double fraction = std::frexp(std::fabs(value), &exponent);
  const int shift = 53 - exponent;
  // From 2^52 days on the count is beyond 64 bits whatever the rounding.
  if (shift <= 0) return false;
  using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(static_cast<uint64_t>(std::ldexp(fraction, 53))) * MSecsPerDay;
  Wide count = 0;
  if (shift < 81) {  // else the whole value is below half a millisecond
    // Round half to even on the bits shifted out; for 0.5 (M = 2^52, shift 53) the product shifted
    // right by 53 is exactly 43,200,000 with rest 0.
    const Wide half = Wide{1} << (shift - 1);
    const Wide rest = product & ((half << 1) - 1);
    count = product >> shift;
    if (rest > half || (rest == half && (count & 1) != 0)) ++count;
  }
  const bool negative = value < 0;
  // A negative count may reach 2^63, which is INT64_MIN; a positive one stops at INT64_MAX.
  const Wide limit = negative ? Wide{1} << 63 : (Wide{1} << 63) - 1;
  if (count > limit) return false;
  const auto magnitude = static_cast<uint64_t>(count);
  // The negation is done on the unsigned magnitude, so 2^63 wraps to INT64_MIN instead of
  // overflowing a signed value.
  result = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

int64_t DateTimeToMSecs(TDateTime value) {
  int64_t ms = 0;
  // Where the count cannot be held the platform's rounding raises its
  // floating-point error.
  if (!TryDateTimeToMSecs(value, ms)) throw EInvalidOp();
  return ms;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  const int64_t ms = DateTimeToMSecs(value);
  // Negative values count the day backwards but the time of day forwards
  // (-1.25 is 29 December 1899, 06:00).
  int64_t days = ms / MSecsPerDay;
  // Division cuts toward zero, so the remainder takes the sign of ms; -0.25 gives day 0 and
  // -21,600,000 ms, read as 06:00 on 30 December 1899.
  int64_t msOfDay = ms % MSecsPerDay;
  if (msOfDay < 0) msOfDay = -msOfDay;
  TDateTimeParts p{};
  DaysToDate(days, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(msOfDay / 3'600'000);
  p.Minute = static_cast<int>(msOfDay / 60'000 % 60);
  p.Second = static_cast<int>(msOfDay / 1000 % 60);
  p.MSec = static_cast<int>(msOfDay % 1000);
  return p;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  // Runs the full decode, so it raises EInvalidOp as DecodeDateTime does, and rounding to the
  // millisecond can carry a value just under midnight into the next day: 0.9999999999 becomes day
  // 1.
  const auto p = DecodeDateTime(value);
  year = p.Year;
  month = p.Month;
  day = p.Day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  const auto p = DecodeDateTime(value);
  hour = p.Hour;
  minute = p.Minute;
  second = p.Second;
  msec = p.MSec;
}

// Whole days and time of day of a value, as DecodeDateTime splits it: the day
// is cut toward zero, and before 30 December 1899 the time of day counts
// forwards from that day (-1.25 is 29 December 1899, 06:00).
static int64_t WholeDays(TDateTime value) { return static_cast<int64_t>(std::trunc(value)); }
static double TimeOfDay(TDateTime value) { return std::fabs(value - std::trunc(value)); }
// Day 0 always takes the positive form, so -0.25 comes back as 0.25, which DecodeDateTime reads as
// the same 30 December 1899, 06:00.
static TDateTime Combine(int64_t days, double timeOfDay) {
  return days >= 0 ? static_cast<double>(days) + timeOfDay : static_cast<double>(days) - timeOfDay;
}

int DayOfTheWeek(TDateTime value) {
  // 1899-12-30 was a Saturday (ISO 6).
  const int64_t days = WholeDays(value);
  // Day 0 gives 5, so Saturday is 6; the remainder keeps the sign of days, so day -6 gives -1,
  // corrected to 6, Sunday 7.
  int64_t w = (days + 5) % 7;
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // localtime_r's local calendar fields are encoded again with DateToDays; nanoseconds are cut to
  // milliseconds, not rounded.
  return static_cast<double>(DateToDays(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) +
         static_cast<double>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
                             ts.tv_nsec / 1'000'000) /
             MSecsPerDay;
}

// floor drops the time of day; for values after the origin it agrees with DateOf.
TDateTime Date() { return std::floor(Now()); }

static void DateParts(TDateTime v, int& y, int& m, int& d) { DaysToDate(WholeDays(v), y, m, d); }

TDateTime IncMonth(TDateTime value, int months) {
  int y, m, d;
  DateParts(value, y, m, d);
  const double timeOfDay = TimeOfDay(value);
  // Counting months from year 0 turns the step into one addition, and the floor division keeps nm
  // in 1..12 for negative totals (-1 gives year -1, month 12); 31 January 2024 plus 1 gives total
  // 24289, year 2024, month 2, day clamped to 29.
  int64_t total = static_cast<int64_t>(y) * 12 + (m - 1) + months;
  int64_t ny = total >= 0 ? total / 12 : (total - 11) / 12;
  int nm = static_cast<int>(total - ny * 12) + 1;
  const int dim = DaysInAMonth(static_cast<int>(ny), nm);
  if (d > dim) d = dim;
  return Combine(DateToDays(static_cast<int>(ny), nm, d), timeOfDay);
}

TDateTime IncDay(TDateTime value, int days) { return value + days; }

// 23:59:59.999 as a fraction of a day, the time of day of every period end below.
static constexpr double kLastMSec = (MSecsPerDay - 1) / static_cast<double>(MSecsPerDay);

TDateTime StartOfTheWeek(TDateTime value) {
  // Backs up to Monday; the result is a whole number, so it carries no time of day.
  return static_cast<double>(WholeDays(value) - (DayOfTheWeek(value) - 1));
}
TDateTime EndOfTheWeek(TDateTime value) {
  // Combine subtracts the time for negative days, so the end reads 23:59:59.999 before the origin
  // too.
  return Combine(WholeDays(value) - (DayOfTheWeek(value) - 1) + 6, kLastMSec);
}

TDateTime StartOfTheMonth(TDateTime value) {
  int y, m, d;
  DateParts(value, y, m, d);
  return static_cast<double>(DateToDays(y, m, 1));
}
TDateTime EndOfTheMonth(TDateTime value) {
  int y, m, d;
  DateParts(value, y, m, d);
  // The last day comes from DaysInAMonth, so February ends on the 28th or the 29th.
  return Combine(DateToDays(y, m, DaysInAMonth(y, m)), kLastMSec);
}
TDateTime StartOfTheYear(TDateTime value) {
  int y, m, d;
  DateParts(value, y, m, d);
  return static_cast<double>(DateToDays(y, 1, 1));
}
TDateTime EndOfTheYear(TDateTime value) {
  int y, m, d;
  DateParts(value, y, m, d);
  return Combine(DateToDays(y, 12, 31), kLastMSec);
}
