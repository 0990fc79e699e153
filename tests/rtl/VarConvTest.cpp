/*
 * Tests the conversion of Variant values to integer, double, Unicode and 8-bit text, and the SQL
 * timestamp and locale text helpers below them. Table-driven tests build Case rows that hold
 * either a value or a Failure, meaning an exception class name and its exact message. RunCases
 * applies a converter to each row and checks that the value matches or that exactly that exception
 * was thrown. The fixture holds an en_US user locale, so texts are read and written with US
 * separators and month/day/year dates. The tests outside the fixture pass a locale by name or set
 * a Western one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <variant>

#include "CodePage.h"
#include "LocaleText.h"
#include "UserLocale.h"
#include "VarConv.h"

namespace {

// An expected failure: the exception's class name and its exact message.
struct Failure {
  const char* className;
  std::string message;
};

// Builds the type-cast message from the kind names that VarTypeName gives. For example,
// Cast("Null", "Integer") gives "Could not convert variant of type (Null) into type (Integer)".
Failure Cast(const std::string& from, const std::string& to) {
  return {"EVariantTypeCastError", "Could not convert variant of type (" + from + ") into type (" + to + ")"};
}
// Same message shape as Cast, for a value of the right kind that lies outside the target's range.
Failure Overflow(const std::string& from, const std::string& to) {
  return {"EVariantOverflowError", "Overflow while converting variant of type (" + from + ") into type (" + to + ")"};
}
// These three failures carry no kind names, so one constant serves every source type.
const Failure kInvalidOp{"EInvalidOp", "Invalid floating point operation"};
const Failure kBadDate{"EConvertError", "Invalid argument to date encode"};
const Failure kBadTime{"EConvertError", "Invalid argument to time encode"};

template <class T>
struct Case {
  const char* label;
  Variant input;
  // Holds either the converted value or the Failure; RunCases tells the two apart with get_if.
  std::variant<T, Failure> expected;
};

// UnicodeString is printed as UTF-8 so failure messages are readable. Every other type passes
// through the template unchanged, and the plain overload wins for UnicodeString.
std::string Printable(const UnicodeString& s) { return Utf16ToUtf8(s); }
template <class T>
const T& Printable(const T& v) {
  return v;
}

template <class T>
void RunCases(const std::vector<Case<T>>& cases, const std::function<T(const Variant&)>& convert) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Null when the row expects a value.
    const Failure* wantFailure = std::get_if<Failure>(&c.expected);
    try {
      const T got = convert(c.input);
      // A value came back where an exception was due: report what came back instead of comparing.
      if (wantFailure)
        ADD_FAILURE() << "expected " << wantFailure->className << ", got " << ::testing::PrintToString(Printable(got));
      else
        EXPECT_EQ(Printable(got), Printable(std::get<T>(c.expected)));
    } catch (const Exception& e) {
      // The continue matters: the class and message checks below would dereference the null
      // wantFailure.
      if (!wantFailure) {
        ADD_FAILURE() << "unexpected " << e.ClassName() << ": " << e.what();
        continue;
      }
      // Both the class name and the full message must match, so a different message fails the row
      // even with the right class.
      EXPECT_STREQ(e.ClassName(), wantFailure->className);
      EXPECT_EQ(e.what(), wantFailure->message);
    }
  }
}

class VarConvTest : public ::testing::Test {
 protected:
  // Every test of the fixture runs under this locale. Its "." decimal point, "," grouping and US
  // date format are what the expected texts assume.
  testsupport::TUserLocale fLocale{"en_US.UTF-8"};
};

TSQLTimeStamp Stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TSQLTimeStamp ts;
  ts.Year = static_cast<int16_t>(y);
  ts.Month = static_cast<uint16_t>(mo);
  ts.Day = static_cast<uint16_t>(d);
  ts.Hour = static_cast<uint16_t>(h);
  ts.Minute = static_cast<uint16_t>(mi);
  ts.Second = static_cast<uint16_t>(s);
  ts.Fractions = static_cast<uint32_t>(ms);
  return ts;
}

Variant Text(const char* utf8) { return Variant::FromUString(U(utf8)); }
Variant Currency(double value) { return Variant::FromCurrencyScaled(std::llround(value * 10000)); }

// Dates are days since 1899-12-30 plus the fraction of a day. 17 May 2013 is day 41411, and 14:30
// adds about 0.604, so the ToInteger rows expect 41412.
const double kMay17At1430 = EncodeDate(2013, 5, 17) + EncodeTime(14, 30, 0, 0);
const double kSep30At075259 = EncodeDate(2013, 9, 30) + EncodeTime(7, 52, 59, 0);

}  // namespace

// These names are also the kind names that appear inside Cast and Overflow messages.
TEST_F(VarConvTest, KindNames) {
  const std::pair<Variant, const char*> cases[] = {
      {Variant(), "Empty"},
      {Variant::Null(), "Null"},
      {Variant::FromBoolean(true), "Boolean"},
      {Variant::FromShortInt(1), "ShortInt"},
      {Variant::FromSmallint(1), "Smallint"},
      {Variant::FromInteger(1), "Integer"},
      {Variant::FromByte(1), "Byte"},
      {Variant::FromWord(1), "Word"},
      {Variant::FromLongWord(1), "LongWord"},
      {Variant::FromInt64(1), "Int64"},
      {Variant::FromUInt64(1), "UInt64"},
      {Variant::FromDouble(1), "Double"},
      {Variant::FromCurrencyScaled(1), "Currency"},
      {Variant::FromDate(1), "Date"},
      {Variant::FromAnsiString("a"), "String"},
      {Variant::FromUString(u"a"), "UnicodeString"},
      {Variant::FromBcd({"1"}), "FMTBcdVariantType"},
      {Variant::FromSQLTimeStamp({}), "SQLTimeStampVariantType"},
      {Variant::FromInterval({}), "ADSQLTimeIntervalVariantType"},
      {Variant::FromBytes({1}), "Array Byte"},
      {Variant::FromInterface(nullptr), "Unknown"},
  };
  for (const auto& [v, name] : cases) EXPECT_EQ(Utf16ToUtf8(VarTypeName(v)), name);
}

// Fractions round half to even for Double, Currency, Bcd and text alike: 2.5 gives 2, 3.5 gives 4,
// -2.5 gives -2 and -13.5 gives -14. Values beyond what int64 holds (2^63, NaN, infinities) give
// EInvalidOp rather than an overflow.
TEST_F(VarConvTest, ToInteger) {
  // For text, "$" or "0x"/"X" prefixes read hex, so "$FFFFFFFF" wraps to -1. Text that is no
  // number is then tried as a Boolean, which is why the failures name Boolean as the target. True
  // is -1 from a Boolean but 1 from the text "True".
  const std::vector<Case<int32_t>> cases = {
      {"empty", Variant(), 0},
      {"null", Variant::Null(), Cast("Null", "Integer")},
      {"shortint", Variant::FromShortInt(-128), -128},
      {"smallint", Variant::FromSmallint(-32768), -32768},
      {"byte", Variant::FromByte(255), 255},
      {"word", Variant::FromWord(65535), 65535},
      {"longword max int", Variant::FromLongWord(2147483647u), 2147483647},
      {"longword 2^31", Variant::FromLongWord(2147483648u), Overflow("LongWord", "Integer")},
      {"int64 min int", Variant::FromInt64(-2147483648LL), static_cast<int32_t>(-2147483648LL)},
      {"int64 max int", Variant::FromInt64(2147483647), 2147483647},
      {"int64 2^31", Variant::FromInt64(2147483648LL), Overflow("Int64", "Integer")},
      {"int64 below", Variant::FromInt64(-2147483649LL), Overflow("Int64", "Integer")},
      {"uint64 2^31", Variant::FromUInt64(2147483648ULL), Overflow("UInt64", "Integer")},
      {"true", Variant::FromBoolean(true), -1},
      {"false", Variant::FromBoolean(false), 0},
      {"2.5", Variant::FromDouble(2.5), 2},
      {"3.5", Variant::FromDouble(3.5), 4},
      {"-2.5", Variant::FromDouble(-2.5), -2},
      {"2.6", Variant::FromDouble(2.6), 3},
      {"2147483647.4", Variant::FromDouble(2147483647.4), 2147483647},
      {"2147483647.5", Variant::FromDouble(2147483647.5), Overflow("Double", "Integer")},
      {"-2147483648.5", Variant::FromDouble(-2147483648.5), static_cast<int32_t>(-2147483648LL)},
      {"1e18", Variant::FromDouble(1e18), Overflow("Double", "Integer")},
      {"2^63", Variant::FromDouble(9223372036854775808.0), kInvalidOp},
      {"nan", Variant::FromDouble(std::nan("")), kInvalidOp},
      {"-inf", Variant::FromDouble(-HUGE_VAL), kInvalidOp},
      {"date", Variant::FromDate(kMay17At1430), 41412},
      {"date far", Variant::FromDate(3e9), Overflow("Date", "Integer")},
      {"currency 2.5", Currency(2.5), 2},
      {"currency 3.5", Currency(3.5), 4},
      {"currency -2.5", Currency(-2.5), -2},
      {"currency 2.5001", Currency(2.5001), 3},
      {"currency big", Currency(3e9), Overflow("Currency", "Integer")},
      {"stamp", Variant::FromSQLTimeStamp(Stamp(2013, 5, 17, 14, 30)), 41412},
      {"blank stamp", Variant::FromSQLTimeStamp({}), 0},
      {"stamp bad date", Variant::FromSQLTimeStamp(Stamp(2013, 2, 29)), Cast("SQLTimeStampVariantType", "Integer")},
      {"stamp bad time", Variant::FromSQLTimeStamp(Stamp(2013, 2, 28, 24)), Cast("SQLTimeStampVariantType", "Integer")},
      {"bcd", Variant::FromBcd({"12.5"}), 12},
      {"bcd negative", Variant::FromBcd({"-13.5"}), -14},
      {"bcd big", Variant::FromBcd({"99999999999"}), Overflow("FMTBcdVariantType", "Integer")},
      {"text", Text(" -42 "), -42},
      {"text grouped", Text("1,234"), 1234},
      {"text fraction", Text("2.5"), 2},
      {"text exponent", Text("1.5E3"), 1500},
      {"text currency", Text("$12"), 12},
      {"text beyond", Text("2147483648"), Overflow("UnicodeString", "Integer")},
      {"text hex pattern", Text("$FFFFFFFF"), -1},
      {"text hex", Text("$ff"), 255},
      {"text 0x", Text("0x10"), 16},
      {"text x", Text("-X1F"), -31},
      {"text hex too wide", Text("$1FFFFFFFF"), Cast("UnicodeString", "Boolean")},
      {"text True", Text("True"), 1},
      {"text false", Text("false"), 0},
      {"text abc", Text("abc"), Cast("UnicodeString", "Boolean")},
      {"text empty", Text(""), Cast("UnicodeString", "Boolean")},
      {"olestr", Variant::FromOleStr(u"7"), 7},
      {"olestr abc", Variant::FromOleStr(u"abc"), Cast("OleStr", "Boolean")},
      {"ansi", Variant::FromAnsiString("17"), 17},
      {"ansi abc", Variant::FromAnsiString("abc"), Cast("String", "Boolean")},
      {"bytes", Variant::FromBytes({1, 2}), Cast("Array Byte", "Integer")},
      {"interval", Variant::FromInterval({}), Cast("ADSQLTimeIntervalVariantType", "Integer")},
      {"interface", Variant::FromInterface(nullptr), Cast("Unknown", "Integer")},
      {"error", Variant::FromError(5), Cast("Error", "Integer")},
  };
  RunCases<int32_t>(cases, VarToInteger);
}

// Int64 and UInt64 round to the nearest double. True gives -1.0 and infinity passes through.
// Unlike ToInteger, the text "True" fails here.
TEST_F(VarConvTest, ToDouble) {
  // Stamps before the epoch put the time on the far side of zero: 1899-12-29 at 06:00 gives -1 -
  // 0.25 = -1.25. Invalid stamp fields raise the date or time encode error. Text "1e-400"
  // underflows to 0, while "1e400" overflows. "1,5" fails under en_US because a group needs three
  // digits.
  const std::vector<Case<double>> cases = {
      {"empty", Variant(), 0.0},
      {"null", Variant::Null(), Cast("Null", "Double")},
      {"integer", Variant::FromInteger(-5), -5.0},
      {"int64 beyond 2^53", Variant::FromInt64((1LL << 53) + 1), 9007199254740992.0},
      {"uint64 max", Variant::FromUInt64(std::numeric_limits<uint64_t>::max()), 18446744073709551616.0},
      {"true", Variant::FromBoolean(true), -1.0},
      {"false", Variant::FromBoolean(false), 0.0},
      {"double", Variant::FromDouble(2.75), 2.75},
      {"inf stays", Variant::FromDouble(HUGE_VAL), HUGE_VAL},
      {"date", Variant::FromDate(41411.25), 41411.25},
      {"currency", Currency(2.5), 2.5},
      {"currency negative", Currency(-0.0001), -0.0001},
      {"stamp", Variant::FromSQLTimeStamp(Stamp(2013, 5, 17, 14, 30)), kMay17At1430},
      {"stamp ms", Variant::FromSQLTimeStamp(Stamp(2013, 5, 17, 0, 0, 0, 500)), 41411.0 + 500.0 / 86400000.0},
      {"blank stamp", Variant::FromSQLTimeStamp({}), 0.0},
      {"time column", Variant::FromSQLTimeStamp(Stamp(1899, 12, 30, 6)), 0.25},
      {"before 1899", Variant::FromSQLTimeStamp(Stamp(1899, 12, 29, 6)), -1.25},
      {"stamp bad date", Variant::FromSQLTimeStamp(Stamp(2013, 13, 1)), kBadDate},
      {"stamp no day", Variant::FromSQLTimeStamp(Stamp(0, 0, 0, 7)), kBadDate},
      {"stamp bad time", Variant::FromSQLTimeStamp(Stamp(2013, 5, 17, 10, 60)), kBadTime},
      {"stamp bad ms", Variant::FromSQLTimeStamp(Stamp(2013, 5, 17, 10, 0, 0, 1000)), kBadTime},
      {"bcd", Variant::FromBcd({"-12.50"}), -12.5},
      {"text", Text("1.5"), 1.5},
      {"text grouped", Text(" 1,234.5 "), 1234.5},
      {"text exponent", Text("-1.5e-3"), -0.0015},
      {"text tiny", Text("1e-400"), 0.0},
      {"text huge", Text("1e400"), Overflow("UnicodeString", "Double")},
      {"text abc", Text("abc"), Cast("UnicodeString", "Double")},
      {"text True", Text("True"), Cast("UnicodeString", "Double")},
      {"text empty", Text(""), Cast("UnicodeString", "Double")},
      {"text bad groups", Text("1,5"), Cast("UnicodeString", "Double")},
      {"ansi", Variant::FromAnsiString("2.25"), 2.25},
      {"ansi abc", Variant::FromAnsiString("abc"), Cast("String", "Double")},
      {"bytes", Variant::FromBytes({1}), Cast("Array Byte", "Double")},
      {"interval", Variant::FromInterval({}), Cast("ADSQLTimeIntervalVariantType", "Double")},
  };
  RunCases<double>(cases, VarToDouble);
}

// Doubles are written with at most 15 significant digits. So 0.1 + 0.2 shows as 0.3, and a
// 16-digit value switches to exponent form rounded to 15 digits. NaN and infinity are written as
// NAN and -INF. Bcd keeps its trailing zeros.
TEST_F(VarConvTest, ToUnicodeString) {
  // A Date whose time is zero drops the time, and one whose day part is zero drops the date. A
  // stamp on 1899-12-30 still shows its date, unlike Date 0.5.
  const std::vector<Case<UnicodeString>> cases = {
      {"empty", Variant(), u""},
      {"null", Variant::Null(), Cast("Null", "UnicodeString")},
      {"integer", Variant::FromInteger(-5), u"-5"},
      {"int64 min", Variant::FromInt64(std::numeric_limits<int64_t>::min()), u"-9223372036854775808"},
      {"uint64 max", Variant::FromUInt64(std::numeric_limits<uint64_t>::max()), u"18446744073709551615"},
      {"double", Variant::FromDouble(1.5), u"1.5"},
      {"double sum", Variant::FromDouble(0.1 + 0.2), u"0.3"},
      {"double whole", Variant::FromDouble(100), u"100"},
      {"double -0.5", Variant::FromDouble(-0.5), u"-0.5"},
      {"double 15 digits", Variant::FromDouble(123456789012345.0), u"123456789012345"},
      {"double 16 digits", Variant::FromDouble(1234567890123456.0), u"1.23456789012346E15"},
      {"double 1e20", Variant::FromDouble(1e20), u"1E20"},
      {"double 0.00001", Variant::FromDouble(0.00001), u"0.00001"},
      {"double 1.5e-7", Variant::FromDouble(1.5e-7), u"1.5E-7"},
      {"double nan", Variant::FromDouble(std::nan("")), u"NAN"},
      {"double -inf", Variant::FromDouble(-HUGE_VAL), u"-INF"},
      {"single", Variant::FromSingle(1.1f), u"1.1"},
      {"currency", Currency(2.5), u"2.5"},
      {"currency whole", Currency(-12), u"-12"},
      {"currency min", Variant::FromCurrencyScaled(std::numeric_limits<int64_t>::min()), u"-922337203685477.5808"},
      {"true", Variant::FromBoolean(true), u"True"},
      {"false", Variant::FromBoolean(false), u"False"},
      {"date", Variant::FromDate(kSep30At075259), u"9/30/2013 7:52:59 AM"},
      {"date midnight", Variant::FromDate(EncodeDate(2013, 9, 30)), u"9/30/2013"},
      {"date time only", Variant::FromDate(0.5), u"12:00:00 PM"},
      {"stamp", Variant::FromSQLTimeStamp(Stamp(2013, 9, 30, 7, 52, 59)), u"9/30/2013 7:52:59 AM"},
      {"stamp midnight", Variant::FromSQLTimeStamp(Stamp(2013, 9, 30)), u"9/30/2013"},
      {"stamp time column", Variant::FromSQLTimeStamp(Stamp(1899, 12, 30, 19, 5, 1)), u"12/30/1899 7:05:01 PM"},
      {"stamp bad date", Variant::FromSQLTimeStamp(Stamp(2013, 4, 31)), kBadDate},
      {"bcd", Variant::FromBcd({"-12.50"}), u"-12.50"},
      {"text", Text("Grüße 日本"), U("Grüße 日本")},
      {"bytes", Variant::FromBytes({65}), Cast("Array Byte", "UnicodeString")},
      {"interface", Variant::FromInterface(nullptr), Cast("Unknown", "UnicodeString")},
  };
  RunCases<UnicodeString>(cases, VarToUnicodeString);
}

TEST_F(VarConvTest, ToRawByteString) {
  // The messages here name the target "String". Stored 8-bit text, including a NUL byte, and byte
  // arrays come back byte for byte.
  const std::vector<Case<RawByteString>> cases = {
      {"empty", Variant(), ""},
      {"null", Variant::Null(), Cast("Null", "String")},
      {"stored bytes", Variant::FromAnsiString(std::string("\x00\xFF", 2)), std::string("\x00\xFF", 2)},
      {"integer", Variant::FromInteger(-5), "-5"},
      {"byte array", Variant::FromBytes({0, 1, 255}), std::string("\x00\x01\xFF", 3)},
      {"interval", Variant::FromInterval({}), Cast("ADSQLTimeIntervalVariantType", "String")},
      {"stamp bad time", Variant::FromSQLTimeStamp(Stamp(2013, 4, 30, 25)), kBadTime},
  };
  RunCases<RawByteString>(cases, VarToRawByteString);
}

// The 8-bit texts in the ANSI code page of the fixture's Western locale.
TEST_F(VarConvTest, AnsiTextInTheWesternCodePage) {
  // Each of these characters has a single byte in the code page, so the text keeps its length.
  EXPECT_EQ(VarToRawByteString(Text("été €")), "\xE9t\xE9 \x80");
  // A character the code page lacks becomes a question mark.
  EXPECT_EQ(VarToRawByteString(Text("日")), "?");
  // Reading those bytes back gives the original Unicode text.
  EXPECT_EQ(VarToUnicodeString(Variant::FromAnsiString("\xE9t\xE9 \x80")), U("été €"));
  EXPECT_EQ(VarToInteger(Variant::FromAnsiString("\xA0 5")), 5);  // a no-break space is a blank
}

TEST(SQLTimeStamp, ConvertsBothWays) {
  EXPECT_EQ(SQLTimeStampToDateTime(Stamp(2013, 5, 17, 14, 30)), kMay17At1430);
  // The conversion back gives the same fields, so both directions agree on the 14:30 value.
  EXPECT_EQ(DateTimeToSQLTimeStamp(kMay17At1430), Stamp(2013, 5, 17, 14, 30));
  EXPECT_EQ(DateTimeToSQLTimeStamp(-1.25), Stamp(1899, 12, 29, 6));
  const TSQLTimeStamp withMs = Stamp(1601, 1, 1, 23, 59, 59, 999);
  // A round trip keeps the milliseconds, even at 999 and in an early year.
  EXPECT_EQ(DateTimeToSQLTimeStamp(SQLTimeStampToDateTime(withMs)), withMs);
  // A value that is not a number raises EInvalidOp, where a number too large for the calendar
  // raises EConvertError.
  EXPECT_THROW(DateTimeToSQLTimeStamp(3e7), EConvertError);  // beyond year 9999
  EXPECT_THROW(DateTimeToSQLTimeStamp(std::nan("")), EInvalidOp);
}

// VarR8FromStr reads by the locale it is given. Groups must be three digits, so "1,23" and "12 34"
// fail under en_US. French accepts both a narrow no-break space and a plain space as the group
// mark. A currency symbol may stand before or after the number. A range error is reported as
// Overflow, apart from TypeMismatch.
TEST(LocaleText, NumbersReadByLocale) {
  const struct {
    const char* locale;
    const char* text;
    TVarConvResult result;
    double value;
  } cases[] = {
      {"de_DE", "1,5", TVarConvResult::Ok, 1.5},
      {"en_US", "1.5", TVarConvResult::Ok, 1.5},
      {"de_DE", "1.234,5", TVarConvResult::Ok, 1234.5},
      {"de_DE", "1.5", TVarConvResult::TypeMismatch, 0},  // '.' groups thousands there
      {"de_DE", "12,50 €", TVarConvResult::Ok, 12.5},
      {"de_DE", "-1,5E2", TVarConvResult::Ok, -150},
      {"fr_FR", "1\u202F234,5", TVarConvResult::Ok, 1234.5},
      {"fr_FR", "1 234,5", TVarConvResult::Ok, 1234.5},
      {"en_US", "$-12.50", TVarConvResult::Ok, -12.5},
      {"en_US", ".5", TVarConvResult::Ok, 0.5},
      {"en_US", "5.", TVarConvResult::Ok, 5},
      {"en_US", "1,23", TVarConvResult::TypeMismatch, 0},
      {"en_US", "12 34", TVarConvResult::TypeMismatch, 0},
      {"en_US", "1.5x", TVarConvResult::TypeMismatch, 0},
      {"en_US", "-", TVarConvResult::TypeMismatch, 0},
      {"en_US", "1e", TVarConvResult::TypeMismatch, 0},
      {"en_US", "-1e309", TVarConvResult::Overflow, 0},
  };
  for (const auto& c : cases) {
    // The value is checked only on Ok, so a failed read may leave d as it was.
    double d = -99;
    EXPECT_EQ(VarR8FromStr(U(c.text), c.locale, d), c.result) << c.locale << " " << c.text;
    if (c.result == TVarConvResult::Ok) {
      EXPECT_EQ(d, c.value) << c.locale << " " << c.text;
    }
  }

  // VarI4FromStr reads the whole text before rounding half to even. "0.05e1" is 0.5, which gives
  // 0, and "2147483647.5" rounds up to 2^31, which overflows. Unlike VarToInteger, it reads no
  // Boolean, so "True" is a mismatch.
  const struct {
    const char* locale;
    const char* text;
    TVarConvResult result;
    int32_t value;
  } ints[] = {
      {"de_DE", "1,5", TVarConvResult::Ok, 2},
      {"de_DE", "2,5", TVarConvResult::Ok, 2},
      {"en_US", "-2.5", TVarConvResult::Ok, -2},
      {"en_US", "2.50001", TVarConvResult::Ok, 3},
      {"en_US", "0.5", TVarConvResult::Ok, 0},
      {"en_US", "0.05e1", TVarConvResult::Ok, 0},
      {"en_US", "2147483647.4", TVarConvResult::Ok, 2147483647},
      {"en_US", "2147483647.5", TVarConvResult::Overflow, 0},
      {"en_US", "-2147483648", TVarConvResult::Ok, static_cast<int32_t>(-2147483648LL)},
      {"en_US", "-2147483649", TVarConvResult::Overflow, 0},
      {"en_US", "000000000000000000012", TVarConvResult::Ok, 12},
      {"en_US", "12e-5", TVarConvResult::Ok, 0},
      {"en_US", "1e999999999999", TVarConvResult::Overflow, 0},
      {"en_US", "True", TVarConvResult::TypeMismatch, 0},
  };
  for (const auto& c : ints) {
    int32_t i = -99;
    EXPECT_EQ(VarI4FromStr(U(c.text), c.locale, i), c.result) << c.locale << " " << c.text;
    if (c.result == TVarConvResult::Ok) {
      EXPECT_EQ(i, c.value) << c.locale << " " << c.text;
    }
  }

  // Blanks around the text are ignored and case does not matter. Numeric text counts as well:
  // "0,0" in de_DE is zero and thus false. "yes" is not accepted.
  bool b = false;
  EXPECT_EQ(VarBoolFromStr(u" TRUE ", "en_US", b), TVarConvResult::Ok);
  EXPECT_TRUE(b);
  EXPECT_EQ(VarBoolFromStr(u"0,0", "de_DE", b), TVarConvResult::Ok);
  EXPECT_FALSE(b);
  EXPECT_EQ(VarBoolFromStr(u"yes", "en_US", b), TVarConvResult::TypeMismatch);
}

// VarBstrFromCy takes the scaled value, so 25000 is written as 2,5. de_DE writes zero-padded day,
// month and hour on a 24-hour clock, and en_US writes a 12-hour clock with AM/PM. Whether the date
// or the time is left out follows the same rules as VarToUnicodeString.
TEST(LocaleText, TextsWrittenByLocale) {
  const double earlyMorning = kSep30At075259;
  const struct {
    UnicodeString got;
    const char* want;
  } cases[] = {
      {FloatToStr(1.5, "de_DE"), "1,5"},
      {FloatToStr(-1.5e-7, "de_DE"), "-1,5E-7"},
      {FloatToStr(1.5, "en_US"), "1.5"},
      {VarBstrFromCy(25000, "de_DE"), "2,5"},
      {DateTimeToStr(earlyMorning, "en_US"), "9/30/2013 7:52:59 AM"},
      {DateTimeToStr(earlyMorning, "de_DE"), "30.09.2013 07:52:59"},
      {DateTimeToStr(EncodeDate(2013, 9, 30), "de_DE"), "30.09.2013"},
      {DateTimeToStr(-1.25, "en_US"), "12/29/1899 6:00:00 AM"},
      // Gregorian, not Julian, before 1582
      {DateTimeToStr(SQLTimeStampToDateTime(Stamp(1500, 3, 1, 12)), "de_DE"), "01.03.1500 12:00:00"},
      {VarBstrFromDate(0.0, "en_US"), "12:00:00 AM"},
      {VarBstrFromDate(earlyMorning, "de_DE"), "30.09.2013 07:52:59"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.got), c.want);
  // A millisecond short of the next second still shows the second it is in.
  EXPECT_EQ(Utf16ToUtf8(DateTimeToStr(EncodeDate(2013, 9, 30) + EncodeTime(7, 52, 59, 999), "en_US")),
            "9/30/2013 7:52:59 AM");
}

TEST(VarConvLocale, GettersFollowTheUserLocale) {
  // Switches the locale that the converters use when none is named. Every expectation below uses
  // German separators and dates.
  testsupport::TUserLocale german(testsupport::kWesternLocale);
  EXPECT_EQ(VarToDouble(Text("1,5")), 1.5);
  // "1,5" is read as 1.5, and half to even gives 2.
  EXPECT_EQ(VarToInteger(Text("1,5")), 2);
  EXPECT_EQ(Utf16ToUtf8(VarToUnicodeString(Variant::FromDouble(-1.25))), "-1,25");
  // The Bcd's digits are kept as stored and only the decimal mark becomes a comma.
  EXPECT_EQ(Utf16ToUtf8(VarToUnicodeString(Variant::FromBcd({"-12.50"}))), "-12,50");
  EXPECT_EQ(Utf16ToUtf8(VarToUnicodeString(Variant::FromDate(kSep30At075259))), "30.09.2013 07:52:59");
  // "1.5" is no German number; the run-time library's reading fails too.
  try {
    VarToDouble(Text("1.5"));
    FAIL() << "no failure";
  } catch (const EVariantTypeCastError& e) {
    // The message still names the source kind (UnicodeString) and the target (Double).
    EXPECT_STREQ(e.what(), "Could not convert variant of type (UnicodeString) into type (Double)");
  }
}
