#pragma once
// Locale-aware number, truth-value and date-time texts, standing in for the
// operating system's variant conversions and the run-time library's default
// formats. Each function comes twice: once for an explicit ICU locale id
// ("de_DE"), once for the user's default locale (UserLocaleName()), which is
// read afresh on every call, as the system reads the user's settings.
//
// Locale data (separators, date patterns) is built once per locale and
// thread; the integer and plain-decimal paths allocate nothing beyond the
// result.

#include <cstdint>
#include <string>
#include <string_view>

#include "DateUtils.h"
#include "SysUtils.h"

// The answer of the text-to-value conversions: a value, no value of that
// type in the text, or a number beyond the target's range.
enum class TVarConvResult { Ok, TypeMismatch, Overflow };

// Text to a 32-bit integer. Accepts blanks around the number, a leading sign,
// the locale's currency symbol before or after the number, digit groups of
// three with the locale's group separator, the locale's decimal separator and
// an exponent ("1.5E3"). A fraction is rounded, an exact half to even.
TVarConvResult VarI4FromStr(std::u16string_view text, const std::string& localeName, int32_t& result);
TVarConvResult VarI4FromStr(std::u16string_view text, int32_t& result);

// Text to a Double, with the same grammar. Overflow beyond the Double range;
// a number too small for a Double reads as zero.
TVarConvResult VarR8FromStr(std::u16string_view text, const std::string& localeName, double& result);
TVarConvResult VarR8FromStr(std::u16string_view text, double& result);

// "True"/"False" in any case, else any number, non-zero being true.
TVarConvResult VarBoolFromStr(std::u16string_view text, const std::string& localeName, bool& result);
TVarConvResult VarBoolFromStr(std::u16string_view text, bool& result);

// Currency (scaled by 10000) as a plain number: no grouping, no symbol, the
// locale's decimal separator, no trailing zeros in the fraction ("2.5", "-12").
UnicodeString VarBstrFromCy(int64_t scaled, const std::string& localeName);
UnicodeString VarBstrFromCy(int64_t scaled);

// A date-time as the operating system writes it: short date and long time
// with a blank between; only the time when the date part is 30 December 1899,
// only the date when the time is exactly midnight.
UnicodeString VarBstrFromDate(TDateTime value, const std::string& localeName);
UnicodeString VarBstrFromDate(TDateTime value);

// "True" or "False": without a flag asking for it, the system does not
// translate them.
UnicodeString VarBstrFromBool(bool value);

// General number format: up to 15 significant digits, no trailing zeros, the
// locale's decimal separator; fixed notation while the number has at most 15
// integer digits and a magnitude of at least 0.00001, else scientific
// ("1E20", "1.5E-7"). "NAN", "INF", "-INF" for the special values.
UnicodeString FloatToStr(double value, const std::string& localeName);
UnicodeString FloatToStr(double value);
// The same with another number of significant digits (7 for a Single).
UnicodeString FloatToStrPrecision(double value, int precision, const std::string& localeName);

// The run-time library's default date-time text: short date, a blank, long
// time; the time is left out when it is exactly midnight. en_US
// "9/30/2013 7:52:59 AM", de_DE "30.09.2013 07:52:59".
UnicodeString DateTimeToStr(TDateTime value, const std::string& localeName);
UnicodeString DateTimeToStr(TDateTime value);

// The locale's decimal separator (one character, as the format settings keep it).
char16_t DecimalSeparator(const std::string& localeName);
char16_t DecimalSeparator();

// The run-time library's own reading of a floating-point number: blanks
// around it, a sign, digits with the given decimal separator, an optional
// exponent; no groups, no currency. False when the text is no such number
// or does not fit a Double.
bool TryTextToFloat(std::u16string_view text, char16_t decimalSeparator, double& result);
