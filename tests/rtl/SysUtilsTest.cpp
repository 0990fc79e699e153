// The small text helpers every layer shares.
#include <gtest/gtest.h>

#include "SysUtils.h"

namespace {

// Each row pairs a text with the blank set that TrimBlanks strips from both ends. The expected
// results show that SpaceTab keeps CR and LF, and WithLineBreaks still keeps U+00A0. Only
// WithNoBreakSpaces strips U+00A0 along with CR. Blanks inside the text, such as U+202F or the
// space in "a b", always stay.
TEST(SysUtils, TrimmingDropsTheBlanksOfTheChosenSet) {
  struct Case {
    const char16_t* Text;
    TBlanks Blanks;
    const char16_t* Trimmed;
  };
  const Case cases[] = {
      {u" \tkey\t ", TBlanks::SpaceTab, u"key"},
      {u"\r\n key \r\n", TBlanks::SpaceTab, u"\r\n key \r\n"},
      {u"\r\n key \r\n", TBlanks::WithLineBreaks, u"key"},
      {u"\u00A01\u202F000\u00A0", TBlanks::WithLineBreaks, u"\u00A01\u202F000\u00A0"},
      {u"\u00A0\r1\u202F000\u00A0", TBlanks::WithNoBreakSpaces, u"1\u202F000"},
      {u"  ", TBlanks::SpaceTab, u""},
      {u"a b", TBlanks::SpaceTab, u"a b"},
  };
  for (const Case& c : cases) {
    // Labels a failing row with its input, converted to UTF-8 so gtest can print it.
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    EXPECT_EQ(TrimBlanks(c.Text, c.Blanks), std::u16string_view(c.Trimmed));
  }
}

TEST(SysUtils, WholeNumbersOfASetting) {
  const std::pair<const char16_t*, int32_t> good[] = {{u"0", 0}, {u"250", 250}, {u"0010", 10},
                                                      {u"2147483647", 2147483647}, {u"-0", 0}};
  for (const auto& [text, value] : good) {
    SCOPED_TRACE(Utf16ToUtf8(text));
    int32_t result = -1;
    EXPECT_TRUE(TryStrToWholeNumber(text, result));
    EXPECT_EQ(result, value);
  }
  // Every one of these must be refused: an empty text, any sign but the "-" of "-0", surrounding
  // blanks, fractions, one past the int32 maximum, letters and a full-width digit. The prior 7 in
  // result must survive each refusal.
  for (const char16_t* text : {u"", u"-1", u"+5", u" 5", u"5 ", u"1.5", u"2147483648", u"soon", u"\uFF15"}) {
    SCOPED_TRACE(Utf16ToUtf8(text));
    int32_t result = 7;
    EXPECT_FALSE(TryStrToWholeNumber(text, result));
    EXPECT_EQ(result, 7);
  }
}

TEST(SysUtils, SameTextFoldsAsciiLettersOnly) {
  EXPECT_TRUE(SameTextAZ(u"DriverID", u"dRIVERid"));
  EXPECT_TRUE(SameTextAZ(u"", u""));
  // Only A–Z and a–z fold, so ü/Ü differ and ß is not matched with SS.
  EXPECT_FALSE(SameTextAZ(u"Grüße", u"GRÜSSE"));
  EXPECT_FALSE(SameTextAZ(u"ü", u"Ü"));
  EXPECT_FALSE(SameTextAZ(u"[", u"{"));  // 0x5B and 0x7B differ by 32 but are no letters
  EXPECT_FALSE(SameTextAZ(u"ab", u"abc"));
}

TEST(SysUtils, Utf16UnitsOfACInterfaceRoundTrip) {
  const std::u16string text = u"Grüße 🎹";  // a character outside the BMP takes two units
  const std::vector<unsigned short> units = ToUtf16Units<unsigned short>(text);
  // One more unit than the text because ToUtf16Units appends a terminating zero. "Grüße " fills
  // indices 0 to 5, so index 6 is the first unit of the emoji's surrogate pair.
  ASSERT_EQ(units.size(), text.size() + 1);
  EXPECT_EQ(units.back(), 0);
  EXPECT_EQ(units[6], 0xD83C);
  // The count passed leaves out the terminator, so the round trip must give back exactly the
  // original text.
  EXPECT_EQ(FromUtf16Units(units.data(), units.size() - 1), text);
}

}  // namespace
