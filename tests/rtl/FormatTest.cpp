/*
 * Checks the printf-like Format for %s and %d with the minus flag, width and precision. Every case
 * runs both through Format and through TCompiledFormat, which parses the format once and appends
 * to an existing string. Errors must raise EConvertError with the format text in the message and
 * leave the target string as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "Format.h"

namespace {

// One row: the format, its arguments in order, and the expected text or, in the error test, the
// expected message.
struct TCase {
  const char16_t* Format;
  std::vector<TFormatArg> Args;
  const char16_t* Expected;
};

// Wraps the vector in a span so the rows can list their arguments inline.
UnicodeString FormatAll(const char16_t* format, const std::vector<TFormatArg>& args) {
  return Format(format, std::span<const TFormatArg>(args));
}

// The same through a format parsed once, appended to what is there.
UnicodeString CompiledAll(const char16_t* format, const std::vector<TFormatArg>& args, UnicodeString out = {}) {
  // The temporary compiled format appends to out, so a non-empty starting value shows that earlier
  // text is kept in front.
  TCompiledFormat(format).Append(out, std::span<const TFormatArg>(args));
  return out;
}

}  // namespace

// Each case also through a format parsed once (TCompiledFormat).
TEST(Format, TextAndNumberSpecifiers) {
  // The magnitude of the lowest int64 does not itself fit in int64, yet all its digits must still
  // be printed.
  const int64_t int64Min = std::numeric_limits<int64_t>::min();
  const TCase cases[] = {
      {u"%-7s|", {u"abc"}, u"abc    |"},
      {u"%7s|", {u"abc"}, u"    abc|"},
      {u"%-2s|", {u"abcdef"}, u"abcdef|"},  // never cut by the width
      {u"%-3s|", {u""}, u"   |"},
      {u"%.2s|", {u"abcdef"}, u"ab|"},  // the precision cuts
      {u"%-4s|", {u"ü\U00010400"}, u"ü\U00010400 |"},  // widths count UTF-16 units
      {u"%.6d", {int32_t{1}}, u"000001"},
      {u"%.3d", {int32_t{-5}}, u"-005"},  // sign before the zeros, not counted
      {u"%.2d", {int64_t{123}}, u"123"},
      {u"%.0d", {int32_t{0}}, u"0"},
      {u"%d", {int64Min}, u"-9223372036854775808"},
      {u"%d", {std::numeric_limits<int32_t>::min()}, u"-2147483648"},
      {u"%5d|", {int32_t{-42}}, u"  -42|"},
      {u"%-5d|", {int32_t{42}}, u"42   |"},
      {u"%8.3d|", {int32_t{-5}}, u"    -005|"},
      {u"%-8.3d|", {int64_t{7}}, u"007     |"},
      {u"100%%", {}, u"100%"},
      {u"a%sb%dc", {u"X", int32_t{9}}, u"aXb9c"},
      {u"%S/%D", {u"x", int32_t{2}}, u"x/2"},
      {u"%s", {u"x", int32_t{2}}, u"x"},  // arguments left over are ignored
      {u"", {}, u""},
  };
  // Both paths run for every row; the compiled one starts from "<" to show that it appends.
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Format));
    EXPECT_EQ(Utf16ToUtf8(FormatAll(c.Format, c.Args)), Utf16ToUtf8(c.Expected));
    EXPECT_EQ(Utf16ToUtf8(CompiledAll(c.Format, c.Args, u"<")), "<" + Utf16ToUtf8(c.Expected));
  }
}

TEST(Format, BadSpecifierOrArgumentRaisesAndAppendsNothing) {
  // Covers type mismatches, too few arguments, an unknown conversion, a lone trailing %, a flag
  // with no conversion, a precision dot without digits and a width too large to hold.
  const TCase cases[] = {
      {u"%d", {u"text"}, u"Format '%d' invalid or incompatible with argument"},
      {u"%s", {int32_t{1}}, u"Format '%s' invalid or incompatible with argument"},
      {u"%s", {int64_t{1}}, u"Format '%s' invalid or incompatible with argument"},
      {u"%s-%s", {u"a"}, u"No argument for format '%s-%s'"},
      {u"%x", {int32_t{1}}, u"Format '%x' invalid or incompatible with argument"},
      {u"50%", {}, u"Format '50%' invalid or incompatible with argument"},
      {u"%-", {u"a"}, u"Format '%-' invalid or incompatible with argument"},
      {u"%5.s", {u"a"}, u"Format '%5.s' invalid or incompatible with argument"},
      {u"%99999999999s", {u"a"}, u"Format '%99999999999s' invalid or incompatible with argument"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Format));
    // The marker text shows that a failed call leaves the output untouched, even when part of the
    // format could have been written before the error.
    UnicodeString out = u"kept";
    try {
      FormatAppend(out, c.Format, c.Args);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(Utf16ToUtf8(e.Message()), Utf16ToUtf8(c.Expected));
    }
    EXPECT_EQ(out, u"kept");
    try {
      // Built inside the try, so an error raised while parsing counts as well as one raised while
      // appending; the same message is expected either way.
      const TCompiledFormat compiled(c.Format);
      compiled.Append(out, c.Args);
      ADD_FAILURE() << "no exception from the parsed format";
    } catch (const EConvertError& e) {
      EXPECT_EQ(Utf16ToUtf8(e.Message()), Utf16ToUtf8(c.Expected));
    }
    EXPECT_EQ(out, u"kept");
  }
}

TEST(Format, AppendAddsToWhatIsThereAndGrowsPastItsStackBuffer) {
  UnicodeString out = u"<";
  const UnicodeString longText(3000, u'x');
  const TFormatArg args[] = {longText, int32_t{5}};
  // %-4000s pads the 3000 x's to 4000 units and %.3d gives 005, so 1 + 4000 + 3 + 1 = 4005 units
  // in all.
  FormatAppend(out, u"%-4000s%.3d>", args);
  ASSERT_EQ(out.size(), 1u + 4000 + 3 + 1);
  EXPECT_EQ(out.substr(0, 4), u"<xxx");
  // After the '<' and the 3000 x's come the 1000 padding spaces, from position 3001 onwards.
  EXPECT_EQ(out.substr(3001, 1000), UnicodeString(1000, u' '));
  EXPECT_EQ(out.substr(4001), u"005>");
}
