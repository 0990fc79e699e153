/*
 * Converts UTF-8 and UTF-16 in both directions, putting U+FFFD in place of malformed input, and
 * builds the exception messages. It also holds small text helpers: integer text, ASCII-only case
 * folding, blank tests and trimming, and whole-number parsing. The append converters size the
 * output once for the worst case, write through a pointer, then trim to what was written.
 */
#include "SysUtils.h"

#include <charconv>
#include <cstring>

void AppendUtf8AsUtf16(UnicodeString& out, std::string_view s) {
  // Never more units than bytes: size once, write through a pointer, trim.
  const size_t start = out.size();
  out.resize(start + s.size());
  char16_t* o = out.data() + start;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      *o++ = c;
      ++p;
      continue;
    }
    char32_t cp;
    size_t len;
    // The lead byte gives the sequence length and its payload bits. A stray continuation byte or a
    // byte of 0xF8 and above becomes a single U+FFFD.
    if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      *o++ = 0xFFFD;
      ++p;
      continue;
    }
    // On a truncated or broken sequence only the lead byte is consumed, so the following bytes are
    // decoded afresh; E2 41 gives U+FFFD, then 'A'.
    bool ok = static_cast<size_t>(end - p) >= len;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((p[k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Reject overlong forms, surrogates and values beyond U+10FFFF.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by length. For example, C0 80 decodes to 0, which is below 0x80, so it is
    // rejected as overlong.
    if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      *o++ = 0xFFFD;
      ++p;
      continue;
    }
    // Example: U+1F600 minus 0x10000 is 0xF600, which splits into D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(cp);
    }
    p += len;
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

void AppendUtf16AsUtf8(std::string& out, std::u16string_view s) {
  // At most three bytes per unit (a surrogate pair takes four for two).
  const size_t start = out.size();
  // A unit above 0x7FF takes three bytes. A surrogate pair takes four bytes for two units, so this
  // bound always holds.
  out.resize(start + 3 * s.size());
  char* o = out.data() + start;
  const char16_t* p = s.data();
  const char16_t* const end = p + s.size();
  while (p < end) {
    char32_t cp = *p++;
    if (cp < 0x80) {
      *o++ = static_cast<char>(cp);
      continue;
    }
    // A high surrogate combines only with a directly following low one. Any other surrogate is
    // written as U+FFFD, three bytes.
    if (cp >= 0xD800 && cp <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*p++ - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x800) {
      *o++ = static_cast<char>(0xC0 | (cp >> 6));
      *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *o++ = static_cast<char>(0xE0 | (cp >> 12));
      *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *o++ = static_cast<char>(0xF0 | (cp >> 18));
      *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

UnicodeString Utf8ToUtf16(std::string_view s) {
  UnicodeString out;
  AppendUtf8AsUtf16(out, s);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  AppendUtf16AsUtf8(out, s);
  return out;
}

// fUtf8 is built from fMessage, which works only because fMessage is declared first.
Exception::Exception(UnicodeString message) : fMessage(std::move(message)), fUtf8(Utf16ToUtf8(fMessage)) {}

EAssertionFailed::EAssertionFailed(const char* file, int line)
    : Exception(u"Assertion failure (" + Utf8ToUtf16(file ? file : "") + u", line " + IntToStr(line) + u")") {}

EOSError::EOSError(int32_t code, const UnicodeString& description)
    : Exception(u"System Error.  Code: " + IntToStr(code) + u".\r\n" + description), fErrorCode(code) {}

UnicodeString IntToStr(int64_t value) {
  char16_t buf[24];
  char16_t* end = buf + 24;
  char16_t* p = end;
  // Work with the magnitude as unsigned so INT64_MIN is safe.
  uint64_t m = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char16_t>(u'0' + m % 10);
    m /= 10;
  } while (m);
  if (value < 0) *--p = u'-';
  return UnicodeString(p, end);
}

bool SameTextAZ(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool IsTextBlank(char16_t c, TBlanks blanks) {
  if (c == u' ' || c == u'\t') return true;
  if (blanks == TBlanks::SpaceTab) return false;
  if (c == u'\r' || c == u'\n') return true;
  // No-break spaces count only for WithNoBreakSpaces. CR and LF count for every mode except
  // SpaceTab.
  return blanks == TBlanks::WithNoBreakSpaces && (c == 0x00A0 || c == 0x202F);
}

std::u16string_view TrimBlanks(std::u16string_view s, TBlanks blanks) {
  while (!s.empty() && IsTextBlank(s.front(), blanks)) s.remove_prefix(1);
  while (!s.empty() && IsTextBlank(s.back(), blanks)) s.remove_suffix(1);
  return s;
}

bool TryStrToWholeNumber(std::u16string_view s, int32_t& result) {
  const std::string text = Utf16ToUtf8(s);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes a leading '-' but no '+', so "-0" passes as 0. A value beyond int32 reports
  // an error and leaves result untouched.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return false;
  result = value;
  return true;
}
