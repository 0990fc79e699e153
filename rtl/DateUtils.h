#pragma once
// TDateTime: days since 30 December 1899, the time of day as the fraction.
// Calendar arithmetic in the proleptic Gregorian calendar.

#include <cstdint>

#include "SysUtils.h"

using TDateTime = double;

constexpr int64_t MSecsPerDay = 86'400'000;
constexpr double SecsPerDay = 86'400.0;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

// Raise EConvertError "Invalid argument to date encode" / "time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);

// Whole days since 30 December 1899 for a calendar date (no range check).
int64_t DateToDays(int year, int month, int day);
// Calendar date of a whole day number.
void DaysToDate(int64_t days, int& year, int& month, int& day);

// A TDateTime taken to whole milliseconds: its exact value times 86,400,000,
// rounded to the nearest integer, an exact half going to the even neighbour.
// The product is formed exactly, not rounded to a double first. Raises
// EInvalidOp for NaN, the infinities and counts that do not fit 64 bits; the
// Try form answers false for those. Every split of a TDateTime into date and
// time of day starts here.
int64_t DateTimeToMSecs(TDateTime value);
bool TryDateTimeToMSecs(TDateTime value, int64_t& result);

struct TDateTimeParts {
  int Year, Month, Day, Hour, Minute, Second, MSec;
};
// Splits a TDateTime the way the platform does: the value is first taken to
// whole milliseconds (DateTimeToMSecs); the calendar date and time of day come
// from that count. Raises EInvalidOp as DateTimeToMSecs does.
TDateTimeParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);

// ISO weekday: Monday 1 .. Sunday 7.
int DayOfTheWeek(TDateTime value);

// The whole-day part: the value cut toward zero.
TDateTime DateOf(TDateTime value);
// Current local date at 00:00 and current local date and time.
TDateTime Date();
TDateTime Now();

// d + n months: the day of month stays unless the target month is shorter,
// then it becomes that month's last day. Keeps the time of day.
TDateTime IncMonth(TDateTime value, int months);
TDateTime IncDay(TDateTime value, int days);

// Period bounds. Starts at 00:00; ends at 23:59:59.999 of the last day.
TDateTime StartOfTheWeek(TDateTime value);  // Monday
TDateTime EndOfTheWeek(TDateTime value);    // Sunday
TDateTime StartOfTheMonth(TDateTime value);
TDateTime EndOfTheMonth(TDateTime value);
TDateTime StartOfTheYear(TDateTime value);
TDateTime EndOfTheYear(TDateTime value);
