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

bool Expect(std::string_view s, size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

// "HH:MM[:SS[.fff...]]" at i.
bool ReadTime(std::string_view s, size_t& i, TSQLTimeStamp& ts) {
  int h, m, sec = 0, ms = 0;
  if (!Digits(s, i, 2, h) || !Expect(s, i, ':') || !Digits(s, i, 2, m)) return false;
  if (Expect(s, i, ':')) {
    if (!Digits(s, i, 2, sec)) return false;
    if (Expect(s, i, '.')) {
      int digits = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (digits < 3) ms = ms * 10 + (s[i] - '0');
        ++digits;
        ++i;
      }
      if (digits == 0) return false;
      for (; digits < 3; ++digits) ms *= 10;
    }
  }
  if (h > 23 || m > 59 || sec > 59) return false;
  ts.Hour = static_cast<uint16_t>(h);
  ts.Minute = static_cast<uint16_t>(m);
  ts.Second = static_cast<uint16_t>(sec);
  ts.Fractions = static_cast<uint32_t>(ms);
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

TADISOParts ParseISODateTime(std::string_view aText, TSQLTimeStamp& aResult) {
  TSQLTimeStamp ts;
  size_t i = 0;
  TADISOParts parts;
  if (aText.size() >= 5 && aText[2] == ':') {
    if (!ReadTime(aText, i, ts)) return TADISOParts::None;
    ts.Year = 1899;
    ts.Month = 12;
    ts.Day = 30;
    parts = TADISOParts::Time;
  } else {
    int y, mo, d;
    if (!Digits(aText, i, 4, y) || !Expect(aText, i, '-') || !Digits(aText, i, 2, mo) || !Expect(aText, i, '-') ||
        !Digits(aText, i, 2, d))
      return TADISOParts::None;
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInAMonth(y, mo)) return TADISOParts::None;
    ts.Year = static_cast<int16_t>(y);
    ts.Month = static_cast<uint16_t>(mo);
    ts.Day = static_cast<uint16_t>(d);
    parts = TADISOParts::Date;
    if (i < aText.size() && (aText[i] == ' ' || aText[i] == 'T')) {
      ++i;
      if (!ReadTime(aText, i, ts)) return TADISOParts::None;
      parts = TADISOParts::DateTime;
    }
  }
  if (parts != TADISOParts::Date) Expect(aText, i, 'Z');
  if (i != aText.size()) return TADISOParts::None;
  aResult = ts;
  return parts;
}
