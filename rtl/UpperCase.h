#pragma once
// Upper-casing that never changes a text's length.
//
// UpperCase: a..z become A..Z; every other unit stays, accented letters too.
//
// LocaleUpperCase: the linguistic, one-to-one case mapping of a locale, the
// way Windows maps text with LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING: each
// character becomes its simple capital (ü -> Ü, ß stays ß), and in Turkish
// and Azeri i becomes İ (U+0130). A character outside the BMP is mapped as a
// whole; one whose capital would take another number of UTF-16 units stays as
// it is. Unpaired surrogates stay as they are. An empty text stays empty and
// never reaches ICU.
//
// A locale name ICU refuses raises EOSError "System Error.  Code: %d." with
// ICU's error code, a line break and ICU's name of the error.

#include <string>
#include <string_view>

#include "SysUtils.h"

UnicodeString UpperCase(std::u16string_view text);
// Writes the ASCII upper case of text, text.size() units, to dest.
void UpperCaseTo(std::u16string_view text, char16_t* dest);

// The case rules of one locale, resolved once so that mapping a text costs
// no locale look-up.
class TLocaleCase {
 public:
  // Raises EOSError when ICU refuses the locale name.
  explicit TLocaleCase(const std::string& localeName);

  // The rules of the user's default locale (UserLocaleName()), resolved on
  // first use and kept for the life of the process, as the platform keeps the
  // thread locale it set at start-up.
  static const TLocaleCase& User();

  UnicodeString UpperCase(std::u16string_view text) const;
  // Writes the upper case of text, text.size() units, to dest.
  void UpperCaseTo(std::u16string_view text, char16_t* dest) const;

 private:
  // Capitals of U+0000..U+00FF by this locale's rules (Turkish and Azeri
  // map i to İ), of the whole BMP by the common rules; beyond the BMP, ICU.
  const char16_t* fLatin1;
  const char16_t* fBmp;
};

// By the user's default locale.
UnicodeString LocaleUpperCase(std::u16string_view text);
// By the named locale (an ICU locale id such as "tr_TR").
UnicodeString LocaleUpperCase(std::u16string_view text, const std::string& localeName);
