/*
 * Checks the single-byte code page layer: how a locale name picks a page, how UTF-16 text is
 * encoded into that page, how its bytes decode back, and that the ANSI page follows the user
 * locale. Encoding is expected to try the exact byte first, then a best fit reached by decomposing
 * the character step by step, and only then a question mark. Results are compared as hex strings
 * so a failure shows the bytes that differ, and pages outside the supported set must raise
 * EConvertError.
 */
#include <gtest/gtest.h>

#include "CodePage.h"
#include "Locale.h"
#include "UserLocale.h"

namespace {

// Renders bytes as uppercase hex pairs separated by single spaces, so the bytes 0x0A and 0xFF give
// "0A FF" and an empty input gives an empty string; reading each byte as unsigned char keeps b >>
// 4 within 0..15.
std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// The pages the round-trip test walks; each must decode all 256 bytes to 256 units and encode them
// back unchanged.
constexpr int kPages[] = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

}  // namespace

// Only the language decides in these rows: a trailing .UTF-8 changes nothing, a Latin script tag
// or @latin moves Serbian from 1251 to 1250, and languages with no page of their own, as well as
// the empty name, fall back to 1252.
TEST(CodePage, ChosenFromTheLanguageOfTheLocale) {
  const struct {
    const char* locale;
    int codePage;
  } cases[] = {
      {"en_US", 1252},       {"de_DE", 1252},      {"de_DE.UTF-8", 1252}, {"fr_FR", 1252},      {"pt_BR", 1252},
      {"pl_PL.UTF-8", 1250}, {"cs_CZ", 1250},      {"hu_HU", 1250},       {"hr_HR", 1250},      {"ro_RO", 1250},
      {"bs_BA", 1250},       {"sr_Latn_RS", 1250}, {"sr_RS@latin", 1250}, {"sr_RS", 1251},      {"ru_RU", 1251},
      {"uk_UA", 1251},       {"bg_BG", 1251},      {"kk_KZ", 1251},       {"el_GR", 1253},      {"tr_TR", 1254},
      {"az_AZ", 1254},       {"he_IL", 1255},      {"iw_IL", 1255},       {"ar_EG", 1256},      {"fa_IR", 1256},
      {"ur_PK", 1256},       {"et_EE", 1257},      {"lv_LV", 1257},       {"lt_LT", 1257},      {"vi_VN", 1258},
      {"th_TH", 874},        {"ja_JP", 1252},      {"zh_CN", 1252},       {"ko_KR", 1252},      {"hi_IN", 1252},
      {"", 1252},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageForLocale(c.locale), c.codePage) << c.locale;
  // AnsiCodePage must agree with the lookup applied to the run's own locale, so the two cannot
  // drift apart.
  EXPECT_EQ(AnsiCodePage(), CodePageForLocale(UserLocaleName()));
}

TEST(CodePage, EncodesExactlyThenByBestFitThenQuestionMark) {
  const struct {
    int codePage;
    const char* utf8;
    std::string bytes;
  } cases[] = {
      {1252, "é€", "\xE9\x80"},
      {1252, "Łódź", "L\xF3" "dz"},  // Ł has no decomposition, ź decomposes to z
      {1250, "Łódź", "\xA3\xF3\x64\x9F"},                                          // all exact in Central European
      {1252, "ő", "o"},
      {1250, "ő", "\xF5"},
      {1252, "Å", "\xC5"},  // U+212B ANGSTROM SIGN: its decomposition's first step is in the page
      {1252, "ǻ", "\xE5"},  // U+01FB: a-ring with acute keeps the ring the page has
      // Two steps down: ệ -> ẹ (not in the page) -> e; Ḗ -> Ē -> E; ǭ -> ǫ -> o.
      {1252, "Tiệp TIỆP", "Tiep TIEP"},
      {1250, "ệ", "e"},
      {1252, "Ḗǭ", "Eo"},
      {1252, "ａｂＣ１！～", "abC1!~"},
      {1252, "∞", "8"},
      {1252, "a\u2003b\u3000c\u202Fd", "a b c d"},
      {1252, "\u00A0", "\xA0"},  // present in the page: not replaced by a space
      {1252, "日本", "??"},
      {1252, "≠", "?"},  // decomposes to '=' plus a mark, but is no letter
      {1252, "x\U0001F600y", "x?y"},
      {1251, "Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {1252, "Привет", "??????"},
      {1253, "Ωά", "\xD9\xDC"},
      {1254, "ğİş", "\xF0\xDD\xFE"},
      {874, "ก", "\xA1"},
  };
  // U turns the UTF-8 literal into the UnicodeString that UnicodeToCodePage takes.
  for (const auto& c : cases)
    EXPECT_EQ(Hex(UnicodeToCodePage(U(c.utf8), c.codePage)), Hex(c.bytes)) << c.codePage << " " << c.utf8;
}

TEST(CodePage, TheAnsiCodePageIsTheOneOfTheUserLocale) {
  // Kept so the end of the test can show that the last TUserLocale put the run's own locale back.
  const int before = AnsiCodePage();
  const struct {
    const char* locale;
    int codePage;
    std::string bytes;  // of "Привет ü"
  } cases[] = {
      {"ru_RU.UTF-8", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2 u"},  // ü by best fit
      {"de_DE.UTF-8", 1252, "?????? \xFC"},
      {"pl_PL.UTF-8", 1250, "?????? \xFC"},
      {"C.UTF-8", 1252, "?????? \xFC"},
  };
  for (const auto& c : cases) {
    // It switches the user locale for one pass of the loop, and its destructor restores the
    // previous one, which the final check relies on.
    const testsupport::TUserLocale locale(c.locale);
    EXPECT_EQ(AnsiCodePage(), c.codePage) << c.locale;
    EXPECT_EQ(Hex(UnicodeToAnsi(u"Привет ü")), Hex(c.bytes)) << c.locale;
  }
  EXPECT_EQ(AnsiCodePage(), before);  // the run's own again
}

// Each lone surrogate counts as one character, whether high, low or a high one left at the end, so
// five units in give five bytes out.
TEST(CodePage, LoneSurrogatesBecomeOneQuestionMarkEach) {
  const std::u16string text = {u'a', 0xD800, u'b', 0xDC00, 0xD83D};
  EXPECT_EQ(UnicodeToCodePage(text, 1252), "a?b??");
}

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
  std::string all(256, '\0');
  // All 256 byte values in order, so one decode covers every position of the page.
  for (int b = 0; b < 256; ++b) all[static_cast<size_t>(b)] = static_cast<char>(b);
  for (int cp : kPages) {
    const UnicodeString decoded = CodePageToUnicode(all, cp);
    ASSERT_EQ(decoded.size(), 256u) << cp;
    // The lower 128 bytes must decode to the same code unit in every page.
    for (int b = 0; b < 0x80; ++b) EXPECT_EQ(decoded[static_cast<size_t>(b)], b) << cp;
    EXPECT_EQ(Hex(UnicodeToCodePage(decoded, cp)), Hex(all)) << cp;
  }
}

// One byte per row; the 1252 row for 0x81 shows a byte the page leaves unassigned passing through
// as the control with the same value.
TEST(CodePage, DecodesThePagesOwnCharacters) {
  const struct {
    int codePage;
    unsigned char byte;
    char16_t unit;
  } cases[] = {
      {1252, 0x80, 0x20AC}, {1252, 0x81, 0x0081}, {1252, 0x9F, 0x0178}, {1250, 0xB3, 0x0142}, {1251, 0xC0, 0x0410},
      {1253, 0xD9, 0x03A9}, {1254, 0xDD, 0x0130}, {1255, 0xE0, 0x05D0}, {1256, 0xC7, 0x0627}, {1257, 0xE0, 0x0105},
      {1258, 0xEC, 0x0301}, {874, 0xA1, 0x0E01},
  };
  for (const auto& c : cases) {
    const UnicodeString decoded = CodePageToUnicode(std::string(1, static_cast<char>(c.byte)), c.codePage);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0], c.unit) << c.codePage << " byte " << int(c.byte);
  }
}

// Both directions must reject these page numbers with EConvertError instead of producing text.
TEST(CodePage, UnknownPageIsAClearError) {
  EXPECT_THROW(UnicodeToCodePage(u"x", 437), EConvertError);
  EXPECT_THROW(CodePageToUnicode("x", 65001), EConvertError);
}
