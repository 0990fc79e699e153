/*
 * Writes a TDateTime as date, time or date-time text from one DecodeDateTime split, and reads such
 * text back into a TSQLTimeStamp. Parsing threads one index through the helpers Digits, Number,
 * Expect, ReadTime and SkipOffset, each advancing it only on success, and stops at the first
 * failure. The form flag picks strict ISO checks or PostgreSQL's looser rules.
 */
#include "ADDateTimeText.h"

#include <cstdio>

namespace {

void AppendTime(std::string& out, const TDateTimeParts& p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
  out += buf;
  if (p.MSec != 0) {
    std::snprintf(buf, sizeof buf, ".%03d", p.MSec);
    out += buf;
  }
}

void AppendDate(std::string& out, const TDateTimeParts& p) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
  out += buf;
}

// Reads exactly n digits at i.
bool Digits(std::string_view s, size_t& i, int n, int& value) {
  // Fails with i unchanged when too few characters remain or a non-digit is met; value may then
  // hold partial digits.
  if (i + static_cast<size_t>(n) > s.size()) return false;
  value = 0;
  for (int k = 0; k < n; ++k) {
    const char c = s[i + static_cast<size_t>(k)];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  i += static_cast<size_t>(n);
  return true;
}

// Reads one to nine digits at i (a year of more than four).
bool Number(std::string_view s, size_t& i, int& value) {
  const size_t start = i;
  value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 9) value = value * 10 + (s[i++] - '0');
  return i > start;
}

bool Expect(std::string_view s, size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

// "HH:MM[:SS[.fff...]]" at i; the seconds required and the fields taken as
// they stand in PostgreSQL's form.
bool ReadTime(std::string_view s, size_t& i, TSQLTimeStamp& ts, bool postgres) {
  int h, m, sec = 0, ms = 0;
  if (!Digits(s, i, 2, h) || !Expect(s, i, ':') || !Digits(s, i, 2, m)) return false;
  if (Expect(s, i, ':')) {
    if (!Digits(s, i, 2, sec)) return false;
    if (Expect(s, i, '.')) {
      int digits = 0;
      // Every fraction digit is consumed but only the first three count: .12345 gives 123, and .5
      // is scaled by the loop below to 500.
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (digits < 3) ms = ms * 10 + (s[i] - '0');
        ++digits;
        ++i;
      }
      if (digits == 0) return false;
      for (; digits < 3; ++digits) ms *= 10;
    }
  } else if (postgres) {
    return false;
  }
  // Only ISO checks the clock ranges; PostgreSQL passes values such as 24:00:00 as sent.
  if (!postgres && (h > 23 || m > 59 || sec > 59)) return false;
  ts.Hour = static_cast<uint16_t>(h);
  ts.Minute = static_cast<uint16_t>(m);
  ts.Second = static_cast<uint16_t>(sec);
  ts.Fractions = static_cast<uint32_t>(ms);
  return true;
}

// A UTC offset "+02", "-05:30", "+05:30:15" at i, if one is there.
bool SkipOffset(std::string_view s, size_t& i) {
  if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return true;
  ++i;
  int v;
  if (!Digits(s, i, 2, v)) return false;
  while (Expect(s, i, ':'))
    if (!Digits(s, i, 2, v)) return false;
  return true;
}

}  // namespace

std::string DateTimeToISOText(TDateTime aValue) {
  const TDateTimeParts p = DecodeDateTime(aValue);
  std::string out;
  AppendDate(out, p);
  out += ' ';
  AppendTime(out, p);
  return out;
}

std::string DateToISOText(TDateTime aValue) {
  std::string out;
  AppendDate(out, DecodeDateTime(aValue));
  return out;
}

std::string TimeToISOText(TDateTime aValue) {
  std::string out;
  AppendTime(out, DecodeDateTime(aValue));
  return out;
}

TADISOParts ParseISODateTime(std::string_view aText, TSQLTimeStamp& aResult, TADDateTimeTextForm aForm) {
  const bool postgres = aForm == TADDateTimeTextForm::PostgreSQL;
  // True only when exactly " BC" is the whole remainder, which tells a trailing era from the space
  // before a time.
  const auto isEra = [&](size_t i) { return postgres && aText.substr(i) == " BC"; };
  TSQLTimeStamp ts;
  size_t i = 0;
  TADISOParts parts;
  // A colon at index 2 marks time-only text, as in 12:30 (five characters); anything else is read
  // as a date.
  if (aText.size() >= 5 && aText[2] == ':') {
    if (!ReadTime(aText, i, ts, postgres)) return TADISOParts::None;
    ts.Year = 1899;
    ts.Month = 12;
    ts.Day = 30;
    parts = TADISOParts::Time;
  } else {
    int y, mo, d;
    if (!(postgres ? Number(aText, i, y) : Digits(aText, i, 4, y)) || !Expect(aText, i, '-') ||
        !Digits(aText, i, 2, mo) || !Expect(aText, i, '-') || !Digits(aText, i, 2, d))
      return TADISOParts::None;
    // The conditional binds looser than ||: PostgreSQL checks only the year's upper bound, while
    // ISO checks year, month and day, so 2023-02-29 fails in ISO.
    if (postgres ? y > INT16_MAX : y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInAMonth(y, mo))
      return TADISOParts::None;
    ts.Year = static_cast<int16_t>(y);
    ts.Month = static_cast<uint16_t>(mo);
    ts.Day = static_cast<uint16_t>(d);
    parts = TADISOParts::Date;
    if (i < aText.size() && (aText[i] == ' ' || aText[i] == 'T') && !isEra(i)) {
      ++i;
      if (!ReadTime(aText, i, ts, postgres)) return TADISOParts::None;
      if (postgres && !SkipOffset(aText, i)) return TADISOParts::None;
      parts = TADISOParts::DateTime;
    }
    if (isEra(i)) {
      // 1 BC becomes year 0 and 44 BC becomes -43; i jumps to the end because the era is the whole
      // remainder.
      ts.Year = static_cast<int16_t>(1 - ts.Year);
      i = aText.size();
    }
  }
  // The Z is optional and taken only after a time in ISO; a date-only text ending in Z fails the
  // end check.
  if (!postgres && parts != TADISOParts::Date) Expect(aText, i, 'Z');
  if (i != aText.size()) return TADISOParts::None;
  aResult = ts;
  return parts;
}
