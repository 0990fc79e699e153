#include "UpperCase.h"

#include <unicode/uchar.h>
#include <unicode/uloc.h>

#include "Locale.h"

namespace {

inline bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

UnicodeString UpperCase(std::u16string_view text) {
  UnicodeString out(text.size(), u'\0');
  UpperCaseTo(text, out.data());
  return out;
}

void UpperCaseTo(std::u16string_view text, char16_t* dest) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    dest[i] = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
  }
}

namespace {

// The capitals of U+0000..U+00FF, where most text of the reports lies, taken
// from ICU once: [0] by the common rules, [1] Turkish/Azeri (i -> İ).
struct TLatin1Upper {
  char16_t Map[2][256];
  TLatin1Upper() {
    for (char32_t c = 0; c < 256; ++c) {
      const char32_t up = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
      Map[0][c] = Map[1][c] = up <= 0xFFFF && !IsSurrogate(up) ? static_cast<char16_t>(up) : static_cast<char16_t>(c);
    }
    Map[1][u'i'] = u'\u0130';
  }
};

const TLatin1Upper& Latin1Upper() {
  static const TLatin1Upper table;
  return table;
}

// The capitals of the rest of the Basic Multilingual Plane, taken from ICU
// once: text of other scripts would otherwise ask ICU character by
// character. Above U+00FF the capital does not depend on the language; a
// capital outside the plane or in the surrogate range keeps the character.
struct TBmpUpper {
  char16_t Map[0x10000];
  TBmpUpper() {
    for (char32_t c = 0; c < 0x10000; ++c) {
      const char32_t up = IsSurrogate(c) ? c : static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
      Map[c] = up <= 0xFFFF && !IsSurrogate(up) ? static_cast<char16_t>(up) : static_cast<char16_t>(c);
    }
  }
};

const TBmpUpper& BmpUpper() {
  static const TBmpUpper table;
  return table;
}

}  // namespace

TLocaleCase::TLocaleCase(const std::string& localeName) {
  UErrorCode status = U_ZERO_ERROR;
  char language[ULOC_LANG_CAPACITY];
  uloc_getLanguage(localeName.c_str(), language, sizeof language, &status);
  if (U_FAILURE(status)) throw EOSError(static_cast<int32_t>(status), Utf8ToUtf16(u_errorName(status)));
  const std::string_view lang(language);
  fLatin1 = Latin1Upper().Map[lang == "tr" || lang == "az" ? 1 : 0];
  fBmp = BmpUpper().Map;
}

const TLocaleCase& TLocaleCase::User() {
  // Should the user's locale be refused, the next call tries again.
  static const TLocaleCase user(UserLocaleName());
  return user;
}

void TLocaleCase::UpperCaseTo(std::u16string_view text, char16_t* dest) const {
  const char16_t* const latin1 = fLatin1;
  const char16_t* const bmp = fBmp;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char16_t c = text[i];
    if (c < 0x100) {
      dest[i++] = latin1[c];
      continue;
    }
    if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      const char32_t up = static_cast<char32_t>(u_toupper(static_cast<UChar32>(cp)));
      if (up >= 0x10000) {
        dest[i] = static_cast<char16_t>(0xD800 + ((up - 0x10000) >> 10));
        dest[i + 1] = static_cast<char16_t>(0xDC00 + ((up - 0x10000) & 0x3FF));
      } else {  // a capital of another length: keep the character
        dest[i] = c;
        dest[i + 1] = text[i + 1];
      }
      i += 2;
      continue;
    }
    dest[i++] = bmp[c];  // a lone surrogate maps to itself
  }
}

UnicodeString TLocaleCase::UpperCase(std::u16string_view text) const {
  UnicodeString out(text.size(), u'\0');
  UpperCaseTo(text, out.data());
  return out;
}

UnicodeString LocaleUpperCase(std::u16string_view text) {
  if (text.empty()) return {};
  return TLocaleCase::User().UpperCase(text);
}

UnicodeString LocaleUpperCase(std::u16string_view text, const std::string& localeName) {
  if (text.empty()) return {};
  return TLocaleCase(localeName).UpperCase(text);
}
