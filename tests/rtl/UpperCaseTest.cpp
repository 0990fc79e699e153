/*
 * Tests two upper-casing routines. UpperCase changes only ASCII letters and ignores any locale.
 * LocaleUpperCase maps by a named locale, including Turkish and Azerbaijani dotted I, Greek and
 * supplementary-plane letters. It keeps the UTF-16 length: characters whose capital would need
 * other units, such as ß, ligatures and ʼn, stay as they were, and an unpaired surrogate passes
 * through. A locale name the library refuses raises EOSError carrying the library's code and name,
 * except when the text is empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "UpperCase.h"

TEST(UpperCase, AsciiOnlyTouchesAToZ) {
  const struct {
    const char16_t* Text;
    const char16_t* Expected;
  } cases[] = {
      {u"ab1ü", u"AB1ü"},
      {u"istanbul", u"ISTANBUL"},  // no locale rules
      {u"straße-é`{", u"STRAßE-é`{"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    EXPECT_EQ(Utf16ToUtf8(UpperCase(c.Text)), Utf16ToUtf8(c.Expected));
  }
}

// Each row is checked twice: against the expected text and against the input's length in units. An
// expansion such as ß to SS would therefore fail even where the letters matched.
TEST(UpperCase, LocaleMapsOneUnitToOneAndKeepsTheLength) {
  const struct {
    const char* Locale;
    const char16_t* Text;
    const char16_t* Expected;
  } cases[] = {
      {"de_DE", u"ab1ü", u"AB1Ü"},
      {"de_DE", u"istanbul", u"ISTANBUL"},
      {"tr_TR", u"istanbul", u"\u0130STANBUL"},  // dotted capital I
      {"az_Latn_AZ", u"bir", u"B\u0130R"},
      {"tr", u"\u0131", u"I"},                  // dotless i
      {"de_DE", u"straße", u"STRAßE"},          // no SS
      {"en_US", u"\uFB01", u"\uFB01"},          // the ligature fi has no single capital
      {"en_US", u"\u0149", u"\u0149"},          // nor has 'n
      {"en_US", u"ÿµ", u"\u0178\u039C"},        // capitals outside Latin-1
      {"en_US", u"\u01C6", u"\u01C4"},
      {"el_GR", u"άλφα", u"ΆΛΦΑ"},
      {"en_US", u"\U00010428x", u"\U00010400X"},  // Deseret: a surrogate pair both ways
      {"en_US", u"a\xD800" u"b", u"A\xD800" u"B"},  // an unpaired surrogate stays
      {"en_US", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Locale) + " " + Utf16ToUtf8(c.Text));
    const UnicodeString upper = LocaleUpperCase(c.Text, c.Locale);
    EXPECT_EQ(upper, UnicodeString(c.Expected));
    EXPECT_EQ(upper.size(), std::u16string_view(c.Text).size());
  }
}

TEST(UpperCase, RefusedLocaleRaisesSystemErrorUnlessTheTextIsEmpty) {
  // The over-long language name is one the case-mapping library refuses, which makes
  // LocaleUpperCase raise for non-empty text.
  const std::string refused = "averyverylonglanguagename_DE";
  try {
    LocaleUpperCase(u"abc", refused);
    FAIL() << "no exception";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), 15);  // U_BUFFER_OVERFLOW_ERROR
    EXPECT_EQ(e.Message(), u"System Error.  Code: 15.\r\nU_BUFFER_OVERFLOW_ERROR");
  }
  // An empty text comes back empty without raising, even with the refused locale.
  EXPECT_EQ(LocaleUpperCase(u"", refused), u"");
}
