/*
 * Converts Variant values to Integer, Double, Unicode text and 8-bit text for the typed getters,
 * and converts between SQL time stamps and date-time numbers. Each public converter switches on
 * the kind code, reads the payload with the matching accessor, and sends text through a chain of
 * readers: the system's string converters first, then the run-time library's literal and
 * truth-value readers. Every failure goes through two throw helpers that build their messages from
 * VarTypeName, so message kind names come from one table. Number text is read with the decimal
 * separator that DecimalSeparator() gives at the time of the call.
 */
#include "VarConv.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "CodePage.h"
#include "Locale.h"
#include "LocaleText.h"

// Kinds the typed getters never meet in this system (interval, arrays other
// than the byte array, interface and dispatch references, Error, Decimal):
// the system's general conversion has no number or text for them, so every
// conversion raises the type-cast failure. The one exception is the byte
// array read as 8-bit text, which gives its bytes unchanged, as the system's
// conversion of a byte array to a string copies the bytes.

namespace {

// Builds the type-cast message from the value's kind name and the target name; it never returns,
// so callers may end a non-void function with it.
[[noreturn]] void ThrowCast(const Variant& v, const char16_t* target) {
  throw EVariantTypeCastError(u"Could not convert variant of type (" + VarTypeName(v) + u") into type (" + target +
                              u")");
}

// Same shape as ThrowCast, for a value that has a number, but one outside the target's range.
[[noreturn]] void ThrowOverflow(const Variant& v, const char16_t* target) {
  throw EVariantOverflowError(u"Overflow while converting variant of type (" + VarTypeName(v) + u") into type (" +
                              target + u")");
}

// Gives nullptr for any code not listed, including every array code such as varByteArray, so each
// caller picks its own fallback.
const char16_t* BaseKindName(unsigned type) {
  switch (type) {
    case varEmpty: return u"Empty";
    case varNull: return u"Null";
    case varSmallint: return u"Smallint";
    case varInteger: return u"Integer";
    case varSingle: return u"Single";
    case varDouble: return u"Double";
    case varCurrency: return u"Currency";
    case varDate: return u"Date";
    case varOleStr: return u"OleStr";
    case varDispatch: return u"Dispatch";
    case varError: return u"Error";
    case varBoolean: return u"Boolean";
    case varVariant: return u"Variant";
    case varUnknown: return u"Unknown";
    case varDecimal: return u"Decimal";
    case varShortInt: return u"ShortInt";
    case varByte: return u"Byte";
    case varWord: return u"Word";
    case varLongWord: return u"LongWord";
    case varInt64: return u"Int64";
    case varUInt64: return u"UInt64";
    case varString: return u"String";
    case varUString: return u"UnicodeString";
    case varFMTBcd: return u"FMTBcdVariantType";
    case varSQLTimeStamp: return u"SQLTimeStampVariantType";
    case varADSQLTimeInterval: return u"ADSQLTimeIntervalVariantType";
    default: return nullptr;
  }
}

// Rounds as the platform's Round does: ties to even; no 64-bit result is an
// invalid operation, no 32-bit result the overflow failure.
int32_t RoundToInteger(double x, const Variant& v) {
  // The negated comparison also catches NaN, which compares false with everything; infinities and
  // magnitudes of 2^63 or more raise EInvalidOp before any range check.
  if (!(std::fabs(x) < 9223372036854775808.0)) throw EInvalidOp();
  const double r = std::nearbyint(x);  // default rounding mode: ties to even
  // The range is checked after rounding: 2147483647.4 rounds to 2147483647 and passes, while
  // 2147483647.5 rounds to the even 2147483648 and overflows.
  if (r < -2147483648.0 || r > 2147483647.0) ThrowOverflow(v, u"Integer");
  return static_cast<int32_t>(r);
}

// Narrows an exact 64-bit value; anything outside -2147483648..2147483647 raises the overflow
// failure naming Integer.
int32_t CheckedInteger(int64_t value, const Variant& v) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    ThrowOverflow(v, u"Integer");
  return static_cast<int32_t>(value);
}

// from_chars ignores the locale and reads '.' as the separator, so "-12.50" gives -12.5; text left
// unread, or a value outside double's range, raises the type-cast failure for target.
double BcdToDouble(const Variant& v, const char16_t* target) {
  const std::string& text = v.AsBcd().Text;
  double d = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) ThrowCast(v, target);
  return d;
}

// The run-time library's integer literal: blanks, a sign, then decimal
// digits within the Integer range or hexadecimal digits after $, x, X, 0x or
// 0X taken as a 32-bit pattern; nothing after the digits.
bool TryIntegerLiteral(std::u16string_view s, int32_t& result) {
  // Only space and tab count as blanks, and only before the sign; anything after the last digit
  // makes the text refused.
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  // At most one sign, read before any hex prefix, so "-$10" is accepted and "$-10" is refused at
  // the digit loop.
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  bool hex = false;
  // A single $, x or X marks hexadecimal; "0x" is tried only when that form does not match, and a
  // lone "0" stays decimal.
  if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // A bare sign, a bare prefix, or text of blanks only has no digits and is refused.
  if (i == s.size()) return false;
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    unsigned digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return false;
    value = value * (hex ? 16 : 10) + digit;
    // Checked after every digit, so the accumulator never exceeds 36 bits and cannot wrap; decimal
    // text gets a tighter bound below.
    if (value > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    const uint32_t pattern = static_cast<uint32_t>(value);
    // Hexadecimal is a bit pattern: "$FFFFFFFF" gives -1, and "-$1" is the two's-complement
    // negation of 1, also -1.
    result = static_cast<int32_t>(negative ? 0u - pattern : pattern);
    return true;
  }
  // One more is allowed on the negative side: "-2147483648" is accepted, "2147483648" is refused
  // rather than wrapped.
  if (value > (negative ? 2147483648ull : 2147483647ull)) return false;
  result = static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
  return true;
}

// The run-time library's own truth-value reading: "True", "False" in any
// case, or any number, non-zero being true.
bool TryStrToBool(std::u16string_view s, bool& result) {
  if (SameTextAZ(s, u"True")) {
    result = true;
    return true;
  }
  if (SameTextAZ(s, u"False")) {
    result = false;
    return true;
  }
  double d;
  if (!TryTextToFloat(s, DecimalSeparator(), d)) return false;
  result = d != 0.0;
  return true;
}

// The system's integer reading is tried first and its overflow is final; only a type mismatch
// falls back to the literal reader and then to the truth-value readers. Text none of them accept
// raises the type-cast failure.
int32_t TextToInteger(std::u16string_view text, const Variant& v) {
  int32_t i = 0;
  switch (VarI4FromStr(text, i)) {
    case TVarConvResult::Ok: return i;
    // ThrowOverflow is [[noreturn]], so this case does not fall through into TypeMismatch.
    case TVarConvResult::Overflow: ThrowOverflow(v, u"Integer");
    case TVarConvResult::TypeMismatch: break;
  }
  if (TryIntegerLiteral(text, i)) return i;
  bool b = false;
  // Two truth readers are tried, the system's and then the run-time library's; text "True" gives 1
  // here, while a varBoolean true gives -1 in VarToInteger.
  if (VarBoolFromStr(text, b) == TVarConvResult::Ok || TryStrToBool(text, b)) return b ? 1 : 0;
  ThrowCast(v, u"Boolean");
}

// The same chain as TextToInteger without the literal and truth-value fallbacks: the system's
// reading, then TryTextToFloat with the current decimal separator.
double TextToDouble(std::u16string_view text, const Variant& v) {
  double d = 0.0;
  switch (VarR8FromStr(text, d)) {
    case TVarConvResult::Ok: return d;
    case TVarConvResult::Overflow: ThrowOverflow(v, u"Double");
    case TVarConvResult::TypeMismatch: break;
  }
  if (TryTextToFloat(text, DecimalSeparator(), d)) return d;
  ThrowCast(v, u"Double");
}

UnicodeString UInt64ToStr(uint64_t value) {
  // The largest uint64_t has 20 digits, so to_chars always fits in 24 bytes and its error code
  // need not be read.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return UnicodeString(buf, end);
}

}  // namespace

UnicodeString VarTypeName(const Variant& v) {
  const unsigned type = v.VarType();
  // For an array kind the element is named after the array bit is cleared: varByteArray gives
  // "Array Byte", an unnamed element kind "Array Unknown".
  if (type & varArray) {
    const char16_t* element = BaseKindName(type & ~static_cast<unsigned>(varArray));
    return UnicodeString(u"Array ") + (element ? element : u"Unknown");
  }
  if (const char16_t* name = BaseKindName(type)) return name;
  // A kind code of no known kind, as the platform names it.
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  UnicodeString name = u"$";
  // Unnamed codes print as $ and four uppercase hex digits of the low 16 bits, shifts 12, 8, 4 and
  // 0; code 0x0113 gives "$0113".
  for (int shift = 12; shift >= 0; shift -= 4) name.push_back(kHex[(type >> shift) & 0xF]);
  return name;
}

// The factories widen every integer kind to int64_t, so one range check covers them all; UInt64 is
// stored unsigned and needs its own test.
int32_t VarToInteger(const Variant& v) {
  switch (v.VarType()) {
    case varEmpty: return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return CheckedInteger(v.AsInt64(), v);
    case varUInt64:
      // Only the upper bound is tested, since an unsigned value is never negative.
      if (v.AsUInt64() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) ThrowOverflow(v, u"Integer");
      return static_cast<int32_t>(v.AsUInt64());
    case varBoolean: return v.AsBoolean() ? -1 : 0;
    case varSingle:
    case varDouble:
    // Single and Date are read as doubles and rounded the same way: a date-time of 1.5 gives 2,
    // one of 2.5 also gives 2.
    case varDate: return RoundToInteger(v.AsDouble(), v);
    case varCurrency: {
      // Exact in integers: the quotient, then the remainder's half to even.
      const int64_t scaled = v.AsInt64();
      int64_t q = scaled / 10000;
      const int64_t r = scaled % 10000;
      // Positive remainders round up past half, and an exact half rounds to even: 25000 (2.5)
      // stays 2, 35000 (3.5) becomes 4.
      if (r > 5000 || (r == 5000 && (q & 1))) ++q;
      // Division truncates toward zero, so a negative value has a negative remainder: -35000 gives
      // q -3 and r -5000, and q becomes -4.
      if (r < -5000 || (r == -5000 && (q & 1))) --q;
      return CheckedInteger(q, v);
    }
    case varSQLTimeStamp: {
      TDateTime d = 0.0;
      // A stamp the encoders refuse is reported as the cast failure naming Integer; VarToDouble
      // lets the EConvertError through instead.
      try {
        d = SQLTimeStampToDateTime(v.AsSQLTimeStamp());
      } catch (const EConvertError&) {
        ThrowCast(v, u"Integer");
      }
      return RoundToInteger(d, v);
    }
    // BCD text is parsed to double first, then rounded ties to even like a Double.
    case varFMTBcd: return RoundToInteger(BcdToDouble(v, u"Integer"), v);
    case varOleStr:
    case varUString: return TextToInteger(v.AsUString(), v);
    // 8-bit text is widened through the ANSI code page first, so it is read by the same rules as
    // Unicode text.
    case varString: return TextToInteger(AnsiToUnicode(v.AsAnsiString()), v);
    default: ThrowCast(v, u"Integer");
  }
}

// Mirrors VarToInteger without a range check on numbers; only text can overflow here.
double VarToDouble(const Variant& v) {
  switch (v.VarType()) {
    case varEmpty: return 0.0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    // Magnitudes beyond 2^53 lose low bits in this conversion.
    case varInt64: return static_cast<double>(v.AsInt64());
    case varUInt64: return static_cast<double>(v.AsUInt64());
    case varBoolean: return v.AsBoolean() ? -1.0 : 0.0;
    case varSingle:
    case varDouble:
    case varDate: return v.AsDouble();
    // The scale is undone by division: a stored 12345 gives 1.2345.
    case varCurrency: return static_cast<double>(v.AsInt64()) / 10000.0;
    case varSQLTimeStamp: return SQLTimeStampToDateTime(v.AsSQLTimeStamp());
    case varFMTBcd: return BcdToDouble(v, u"Double");
    case varOleStr:
    case varUString: return TextToDouble(v.AsUString(), v);
    case varString: return TextToDouble(AnsiToUnicode(v.AsAnsiString()), v);
    default: ThrowCast(v, u"Double");
  }
}

UnicodeString VarToUnicodeString(const Variant& v) {
  switch (v.VarType()) {
    case varEmpty: return UnicodeString();
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return IntToStr(v.AsInt64());
    case varUInt64: return UInt64ToStr(v.AsUInt64());
    // Single is printed with a precision of 7 under the user's locale, Double with FloatToStr's
    // default.
    case varSingle: return FloatToStrPrecision(v.AsDouble(), 7, UserLocaleName());
    case varDouble: return FloatToStr(v.AsDouble());
    case varCurrency: return VarBstrFromCy(v.AsInt64());
    case varDate: return VarBstrFromDate(v.AsDouble());
    case varBoolean: return VarBstrFromBool(v.AsBoolean());
    case varSQLTimeStamp: return DateTimeToStr(SQLTimeStampToDateTime(v.AsSQLTimeStamp()));
    case varFMTBcd: {
      // The canonical decimal with the locale's decimal separator.
      UnicodeString text = Utf8ToUtf16(v.AsBcd().Text);
      const char16_t sep = DecimalSeparator();
      for (char16_t& c : text)
        if (c == u'.') c = sep;
      return text;
    }
    case varString: return AnsiToUnicode(v.AsAnsiString());
    case varOleStr:
    case varUString: return v.AsUString();
    default: ThrowCast(v, u"UnicodeString");
  }
}

RawByteString VarToRawByteString(const Variant& v) {
  switch (v.VarType()) {
    case varEmpty: return RawByteString();
    // The stored bytes are returned as they are, with no code-page step.
    case varString: return v.AsAnsiString();
    case varOleStr:
    case varUString: return UnicodeToAnsi(v.AsUString());
    case varByteArray: {
      const auto& bytes = v.AsBytes();
      return RawByteString(bytes.begin(), bytes.end());
    }
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varBoolean:
    case varSQLTimeStamp:
    // Every other scalar kind is formatted by VarToUnicodeString first, then encoded into the ANSI
    // code page.
    case varFMTBcd: return UnicodeToAnsi(VarToUnicodeString(v));
    default: ThrowCast(v, u"String");
  }
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& ts) {
  // The all-zero stamp gives 0.0 before any field is checked, so its zero month and day never
  // reach TryEncodeDate.
  if (ts == TSQLTimeStamp{}) return 0.0;
  TDateTime date, time;
  if (!TryEncodeDate(ts.Year, ts.Month, ts.Day, date)) throw EConvertError(u"Invalid argument to date encode");
  // Fractions above 999 are passed on as 1000 rather than cut to fit.
  const int msec = ts.Fractions > 999 ? 1000 : static_cast<int>(ts.Fractions);
  if (!TryEncodeTime(ts.Hour, ts.Minute, ts.Second, msec, time)) throw EConvertError(u"Invalid argument to time encode");
  // Before 30 December 1899 the day number is negative and the time of day
  // counts away from zero.
  return date >= 0 ? date + time : date - time;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  // A year the stamp cannot carry back into a date-time is refused here
  // rather than stored wrapped.
  if (p.Year < 1 || p.Year > 9999) throw EConvertError(u"Invalid argument to date encode");
  TSQLTimeStamp ts;
  // The 1..9999 check above keeps this narrowing to int16_t from wrapping.
  ts.Year = static_cast<int16_t>(p.Year);
  ts.Month = static_cast<uint16_t>(p.Month);
  ts.Day = static_cast<uint16_t>(p.Day);
  ts.Hour = static_cast<uint16_t>(p.Hour);
  ts.Minute = static_cast<uint16_t>(p.Minute);
  ts.Second = static_cast<uint16_t>(p.Second);
  // Milliseconds go into Fractions, the unit SQLTimeStampToDateTime reads back.
  ts.Fractions = static_cast<uint32_t>(p.MSec);
  return ts;
}
