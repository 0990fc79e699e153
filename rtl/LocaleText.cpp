#include "LocaleText.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include "Locale.h"

namespace {

// What one locale needs for numbers and dates, built once per thread (ICU's
// formatters are not safe for concurrent use of one instance).
struct LocaleData {
  std::string name;
  icu::Locale locale;
  char16_t decimal = u'.';
  char16_t group = u',';
  bool groupIsBlank = false;  // French, Russian, ...: any blank separates groups
  UnicodeString currency;
  std::unique_ptr<icu::SimpleDateFormat> dateFormat;
  std::unique_ptr<icu::SimpleDateFormat> timeFormat;
};

// Numbers as locales write them may hold no-break spaces (French groups).
bool IsBlank(char16_t c) { return IsTextBlank(c, TBlanks::WithNoBreakSpaces); }

UnicodeString ToUnicode(const icu::UnicodeString& s) {
  return UnicodeString(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

std::unique_ptr<LocaleData> BuildLocaleData(const std::string& name) {
  auto d = std::make_unique<LocaleData>();
  d->name = name;
  d->locale = icu::Locale(name.c_str());
  // Western digits and the Gregorian calendar, as the date-time numbers are
  // counted in it; the separators and patterns stay the locale's.
  UErrorCode status = U_ZERO_ERROR;
  d->locale.setKeywordValue("numbers", "latn", status);
  status = U_ZERO_ERROR;
  d->locale.setKeywordValue("calendar", "gregorian", status);
  status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(d->locale, status);
  if (U_SUCCESS(status)) {
    const auto dec = symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    const auto grp = symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
    if (dec.length() > 0) d->decimal = dec.charAt(0);
    if (grp.length() > 0) d->group = grp.charAt(0);
    d->groupIsBlank = IsBlank(d->group);
    d->currency = ToUnicode(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
  }
  return d;
}

LocaleData& DataFor(const std::string& name) {
  thread_local std::vector<std::unique_ptr<LocaleData>> cache;
  for (auto& d : cache)
    if (d->name == name) return *d;
  cache.push_back(BuildLocaleData(name));
  return *cache.back();
}

// ---------------------------------------------------------------- numbers --

struct ParsedNumber {
  bool negative = false;
  std::string digits;  // every mantissa digit, ASCII
  int64_t intDigits = 0;  // how many of them stand before the decimal separator
  int64_t exponent = 0;   // of the "E" part
};

bool StartsWith(std::u16string_view text, size_t pos, std::u16string_view prefix) {
  return !prefix.empty() && text.substr(pos, prefix.size()) == prefix;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Parses an exponent's digits at pos, saturating far beyond any Double.
int64_t ReadExponent(std::u16string_view text, size_t& pos, bool negative) {
  int64_t e = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    if (e < 1'000'000) e = e * 10 + (text[pos] - u'0');
    ++pos;
  }
  return negative ? -e : e;
}

// Reads an optional exponent ("E5", "e-3") at pos; leaves pos alone when
// what follows the E is no exponent.
void ReadOptionalExponent(std::u16string_view text, size_t& pos, int64_t& exponent) {
  if (pos >= text.size() || (text[pos] != u'E' && text[pos] != u'e')) return;
  size_t p = pos + 1;
  bool neg = false;
  if (p < text.size() && (text[p] == u'+' || text[p] == u'-')) {
    neg = text[p] == u'-';
    ++p;
  }
  if (p >= text.size() || !IsDigit(text[p])) return;
  exponent = ReadExponent(text, p, neg);
  pos = p;
}

// The operating system's number grammar, as far as we copy it (see the
// header). Digit groups must be well formed: with "." as the German group
// separator, "1.5" is no number rather than fifteen.
bool ParseLocaleNumber(std::u16string_view text, const LocaleData& ld, ParsedNumber& out) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  bool haveSign = false;
  auto readSign = [&] {
    if (!haveSign && i < n && (text[i] == u'+' || text[i] == u'-' || text[i] == 0x2212)) {
      out.negative = text[i] != u'+';
      haveSign = true;
      ++i;
    }
  };
  readSign();
  bool currencySeen = false;
  if (StartsWith(text, i, ld.currency)) {
    currencySeen = true;
    i += ld.currency.size();
    while (i < n && IsBlank(text[i])) ++i;
    readSign();
  }
  auto isGroup = [&](char16_t c) {
    return ld.groupIsBlank ? IsBlank(c) : (c == ld.group && c != ld.decimal);
  };
  // Integer part, with optional groups: 1 to 3 digits, then groups of 3.
  size_t groupLen = 0;
  bool grouped = false;
  while (i < n) {
    const char16_t c = text[i];
    if (IsDigit(c)) {
      out.digits.push_back(static_cast<char>(c));
      ++groupLen;
      ++i;
    } else if (isGroup(c) && groupLen > 0 && i + 1 < n && IsDigit(text[i + 1])) {
      if ((grouped && groupLen != 3) || (!grouped && groupLen > 3)) return false;
      grouped = true;
      groupLen = 0;
      ++i;
    } else {
      break;
    }
  }
  if (grouped && groupLen != 3) return false;
  out.intDigits = static_cast<int64_t>(out.digits.size());
  if (i < n && text[i] == ld.decimal) {
    ++i;
    while (i < n && IsDigit(text[i])) out.digits.push_back(static_cast<char>(text[i++]));
  }
  if (out.digits.empty()) return false;
  ReadOptionalExponent(text, i, out.exponent);
  while (i < n && IsBlank(text[i])) ++i;
  if (!currencySeen && StartsWith(text, i, ld.currency)) {
    i += ld.currency.size();
    while (i < n && IsBlank(text[i])) ++i;
  }
  return i == n;
}

// The exact value of the parsed digits, rounded to an integer with ties to
// even; false when it lies outside int32.
bool ParsedToInt32(const ParsedNumber& p, int32_t& result) {
  const int64_t len = static_cast<int64_t>(p.digits.size());
  int64_t first = 0;
  while (first < len && p.digits[static_cast<size_t>(first)] == '0') ++first;
  if (first == len) {
    result = 0;
    return true;
  }
  const int64_t point = p.intDigits + p.exponent;  // digits before this index are whole
  if (point - first > 10) return false;
  uint64_t whole = 0;
  for (int64_t k = first; k < point; ++k) whole = whole * 10 + (k < len ? static_cast<uint64_t>(p.digits[static_cast<size_t>(k)] - '0') : 0);
  // Round on the first dropped digit; a 5 with nothing after it is a tie.
  // (Below the first non-zero digit that digit is a zero: nothing to round.)
  if (point >= first && point < len) {
    const char d = p.digits[static_cast<size_t>(point)];
    bool restNonZero = false;
    for (int64_t k = point + 1; k < len && !restNonZero; ++k) restNonZero = p.digits[static_cast<size_t>(k)] != '0';
    if (d > '5' || (d == '5' && (restNonZero || (whole & 1)))) ++whole;
  }
  const uint64_t limit = p.negative ? 2147483648ull : 2147483647ull;
  if (whole > limit) return false;
  result = p.negative ? static_cast<int32_t>(-static_cast<int64_t>(whole)) : static_cast<int32_t>(whole);
  return true;
}

// The parsed digits as the nearest Double; false on overflow. A number too
// small for a Double becomes zero.
bool ParsedToDouble(const ParsedNumber& p, double& result) {
  const int64_t len = static_cast<int64_t>(p.digits.size());
  int64_t first = 0;
  while (first < len && p.digits[static_cast<size_t>(first)] == '0') ++first;
  if (first == len) {
    result = 0.0;
    return true;
  }
  char buf[64];
  std::string text;
  text.reserve(p.digits.size() + 24);
  if (p.negative) text.push_back('-');
  text.append(p.digits, static_cast<size_t>(first), std::string::npos);
  const int64_t exp10 = p.intDigits + p.exponent - len;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, exp10);
  text.push_back('e');
  text.append(buf, end);
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Magnitude of the leading digit decides which way it fell out.
    if (p.intDigits + p.exponent - first > 0) return false;
    v = 0.0;
  } else if (r.ec != std::errc()) {
    return false;
  }
  result = v == 0.0 ? 0.0 : v;
  return true;
}

void AppendAscii(UnicodeString& out, const char* first, const char* last) {
  for (; first != last; ++first) out.push_back(static_cast<char16_t>(*first));
}

// ------------------------------------------------------------------ dates --

// Two-digit years are the CLDR default for short dates; the system's short
// date formats write four ("9/30/2013", "30.09.2013").
icu::UnicodeString AdaptPattern(const icu::UnicodeString& pattern) {
  icu::UnicodeString out;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length();) {
    const UChar c = pattern.charAt(i);
    if (c == u'\'') {
      quoted = !quoted;
      out.append(c);
      ++i;
    } else if (!quoted && c == u'y') {
      while (i < pattern.length() && pattern.charAt(i) == u'y') ++i;
      out.append(u"yyyy", 4);
    } else {
      // Newer CLDR data puts a narrow no-break space before "AM"; the
      // system's time formats use a plain blank.
      out.append(c == 0x202F ? static_cast<UChar>(u' ') : c);
      ++i;
    }
  }
  return out;
}

std::unique_ptr<icu::SimpleDateFormat> MakeFormat(const LocaleData& ld, bool date) {
  std::unique_ptr<icu::DateFormat> base(date ? icu::DateFormat::createDateInstance(icu::DateFormat::kShort, ld.locale)
                                             : icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, ld.locale));
  icu::UnicodeString pattern = date ? icu::UnicodeString(u"M/d/yyyy") : icu::UnicodeString(u"h:mm:ss a");
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(base.get())) simple->toPattern(pattern);
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(AdaptPattern(pattern), ld.locale, status);
  if (U_FAILURE(status)) throw EConvertError(u"No date format for locale " + Utf8ToUtf16(ld.name));
  // Proleptic Gregorian in UTC: the date-time numbers carry no time zone and
  // know no Julian calendar.
  auto calendar = std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), ld.locale, status);
  calendar->setGregorianChange(U_DATE_MIN, status);
  if (U_FAILURE(status)) throw EConvertError(u"No calendar for locale " + Utf8ToUtf16(ld.name));
  format->adoptCalendar(calendar.release());
  return format;
}

UnicodeString FormatDateTimeParts(TDateTime value, const std::string& localeName, bool dateOnlyWhenMidnight,
                                  bool timeOnlyWhenNoDate) {
  const TDateTimeParts p = DecodeDateTime(value);
  const bool midnight = p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.MSec == 0;
  const bool noDate = p.Year == 1899 && p.Month == 12 && p.Day == 30;
  const bool showTime = !(dateOnlyWhenMidnight && midnight) || (timeOnlyWhenNoDate && noDate);
  const bool showDate = !(timeOnlyWhenNoDate && noDate);
  LocaleData& ld = DataFor(localeName);
  // Milliseconds since 1970 of the decoded fields, seconds cut off as the
  // long time format shows none.
  const double udate = static_cast<double>(DateToDays(p.Year, p.Month, p.Day) - 25569) * static_cast<double>(MSecsPerDay) +
                       static_cast<double>((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000.0;
  icu::UnicodeString text;
  if (showDate) {
    if (!ld.dateFormat) ld.dateFormat = MakeFormat(ld, true);
    ld.dateFormat->format(udate, text);
  }
  if (showTime) {
    if (!ld.timeFormat) ld.timeFormat = MakeFormat(ld, false);
    if (showDate) text.append(u' ');
    ld.timeFormat->format(udate, text);
  }
  return ToUnicode(text);
}

}  // namespace

TVarConvResult VarI4FromStr(std::u16string_view text, const std::string& localeName, int32_t& result) {
  ParsedNumber p;
  if (!ParseLocaleNumber(text, DataFor(localeName), p)) return TVarConvResult::TypeMismatch;
  return ParsedToInt32(p, result) ? TVarConvResult::Ok : TVarConvResult::Overflow;
}

TVarConvResult VarR8FromStr(std::u16string_view text, const std::string& localeName, double& result) {
  ParsedNumber p;
  if (!ParseLocaleNumber(text, DataFor(localeName), p)) return TVarConvResult::TypeMismatch;
  return ParsedToDouble(p, result) ? TVarConvResult::Ok : TVarConvResult::Overflow;
}

TVarConvResult VarBoolFromStr(std::u16string_view text, const std::string& localeName, bool& result) {
  const auto trimmed = TrimBlanks(text, TBlanks::WithNoBreakSpaces);
  if (SameTextAZ(trimmed, u"True")) {
    result = true;
    return TVarConvResult::Ok;
  }
  if (SameTextAZ(trimmed, u"False")) {
    result = false;
    return TVarConvResult::Ok;
  }
  double number = 0.0;
  const auto r = VarR8FromStr(text, localeName, number);
  if (r == TVarConvResult::Ok) result = number != 0.0;
  return r;
}

UnicodeString VarBstrFromCy(int64_t scaled, const std::string& localeName) {
  const uint64_t magnitude = scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  UnicodeString out;
  if (scaled < 0) out.push_back(u'-');
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude / 10000);
  AppendAscii(out, buf, end);
  unsigned frac = static_cast<unsigned>(magnitude % 10000);
  if (frac != 0) {
    out.push_back(DataFor(localeName).decimal);
    char digits[4];
    for (int k = 3; k >= 0; --k, frac /= 10) digits[k] = static_cast<char>('0' + frac % 10);
    int last = 3;
    while (digits[last] == '0') --last;
    AppendAscii(out, digits, digits + last + 1);
  }
  return out;
}

UnicodeString VarBstrFromDate(TDateTime value, const std::string& localeName) {
  return FormatDateTimeParts(value, localeName, true, true);
}

UnicodeString VarBstrFromBool(bool value) { return value ? u"True" : u"False"; }

UnicodeString FloatToStrPrecision(double value, int precision, const std::string& localeName) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
  if (value == 0.0) return u"0";
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  // d.ddd...e+XX with `precision` significant digits, correctly rounded.
  char buf[48];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
  const char* p = buf;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[20];
  int count = 0;
  while (p != end && *p != 'e') {
    if (*p != '.') digits[count++] = *p;
    ++p;
  }
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  while (count > 1 && digits[count - 1] == '0') --count;

  const char16_t sep = DecimalSeparator(localeName);
  UnicodeString out;
  if (negative) out.push_back(u'-');
  if (exponent >= -5 && exponent < precision) {
    if (exponent >= 0) {
      for (int k = 0; k <= exponent; ++k) out.push_back(static_cast<char16_t>(k < count ? digits[k] : '0'));
      if (count > exponent + 1) {
        out.push_back(sep);
        AppendAscii(out, digits + exponent + 1, digits + count);
      }
    } else {
      out.push_back(u'0');
      out.push_back(sep);
      out.append(static_cast<size_t>(-exponent - 1), u'0');
      AppendAscii(out, digits, digits + count);
    }
  } else {
    out.push_back(static_cast<char16_t>(digits[0]));
    if (count > 1) {
      out.push_back(sep);
      AppendAscii(out, digits + 1, digits + count);
    }
    out.push_back(u'E');
    auto [e2, ec2] = std::to_chars(buf, buf + sizeof buf, exponent);
    AppendAscii(out, buf, e2);
  }
  return out;
}

UnicodeString FloatToStr(double value, const std::string& localeName) {
  return FloatToStrPrecision(value, 15, localeName);
}

UnicodeString DateTimeToStr(TDateTime value, const std::string& localeName) {
  return FormatDateTimeParts(value, localeName, true, false);
}

char16_t DecimalSeparator(const std::string& localeName) { return DataFor(localeName).decimal; }

bool TryTextToFloat(std::u16string_view text, char16_t decimalSeparator, double& result) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == u' ') ++i;
  ParsedNumber p;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) p.negative = text[i++] == u'-';
  while (i < n && IsDigit(text[i])) p.digits.push_back(static_cast<char>(text[i++]));
  p.intDigits = static_cast<int64_t>(p.digits.size());
  if (i < n && text[i] == decimalSeparator) {
    ++i;
    while (i < n && IsDigit(text[i])) p.digits.push_back(static_cast<char>(text[i++]));
  }
  if (p.digits.empty()) return false;
  ReadOptionalExponent(text, i, p.exponent);
  while (i < n && text[i] == u' ') ++i;
  return i == n && ParsedToDouble(p, result);
}

// The user's default locale, read on every call.
TVarConvResult VarI4FromStr(std::u16string_view text, int32_t& result) {
  return VarI4FromStr(text, UserLocaleName(), result);
}
TVarConvResult VarR8FromStr(std::u16string_view text, double& result) {
  return VarR8FromStr(text, UserLocaleName(), result);
}
TVarConvResult VarBoolFromStr(std::u16string_view text, bool& result) {
  return VarBoolFromStr(text, UserLocaleName(), result);
}
UnicodeString VarBstrFromCy(int64_t scaled) { return VarBstrFromCy(scaled, UserLocaleName()); }
UnicodeString VarBstrFromDate(TDateTime value) { return VarBstrFromDate(value, UserLocaleName()); }
UnicodeString FloatToStr(double value) { return FloatToStr(value, UserLocaleName()); }
UnicodeString DateTimeToStr(TDateTime value) { return DateTimeToStr(value, UserLocaleName()); }
char16_t DecimalSeparator() { return DecimalSeparator(UserLocaleName()); }
