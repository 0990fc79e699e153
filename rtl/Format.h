#pragma once
// Delphi-style text formatting: "%" ["-"] [width] ["." precision] type, with
// the types s (text) and d (decimal integer) and "%%" for a percent sign.
//
//   %s   the text; a precision cuts it to at most that many units; a width
//        pads it with blanks on the left, or on the right with "-". A text
//        longer than the width is written whole.
//   %d   the integer in decimal; a precision gives at least that many digits,
//        zeros added on the left, the minus sign in front of them (so "%.3d"
//        of -5 is "-005"); a width pads with blanks as for %s.
//
// Widths and precisions count UTF-16 units. Type letters may be upper case.
// A malformed specifier, a specifier whose argument is of the other kind, or
// a specifier without an argument raises EConvertError; arguments left over
// at the end are ignored, as the platform does.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>
#include <string_view>

#include "SysUtils.h"

// One argument of Format: a text (held as a view, so the text must outlive
// the call) or a signed integer of 32 or 64 bits.
class TFormatArg {
 public:
  enum class TKind : uint8_t { Text, Int32, Int64 };

  TFormatArg(std::u16string_view text) noexcept : fKind(TKind::Text), fText(text) {}
  TFormatArg(const UnicodeString& text) noexcept : fKind(TKind::Text), fText(text) {}
  TFormatArg(const char16_t* text) noexcept : fKind(TKind::Text), fText(text) {}
  template <std::signed_integral T>
  TFormatArg(T value) noexcept
      : fKind(sizeof(T) <= sizeof(int32_t) ? TKind::Int32 : TKind::Int64), fInt(static_cast<int64_t>(value)) {}

  TKind Kind() const noexcept { return fKind; }
  std::u16string_view Text() const noexcept { return fText; }
  int64_t Int() const noexcept { return fInt; }

 private:
  TKind fKind;
  std::u16string_view fText;
  int64_t fInt = 0;
};

// A format parsed once, for a layout applied to many rows: Append gives the
// same text, and raises the same errors, as FormatAppend with the format.
class TCompiledFormat {
 public:
  explicit TCompiledFormat(std::u16string_view format);
  void Append(UnicodeString& out, std::span<const TFormatArg> args) const;

 private:
  struct TItem {
    enum class TKind : uint8_t { Literal, Text, Integer, Invalid } Kind;
    bool LeftAlign = false;
    int32_t Width = -1;
    int32_t Precision = -1;
    size_t Start = 0, Length = 0;  // Literal: its units in fFormat
  };
  UnicodeString fFormat;
  std::vector<TItem> fItems;
};

// Appends the formatted text to out. On failure out is left as it was.
void FormatAppend(UnicodeString& out, std::u16string_view format, std::span<const TFormatArg> args);

UnicodeString Format(std::u16string_view format, std::span<const TFormatArg> args);
inline UnicodeString Format(std::u16string_view format, std::initializer_list<TFormatArg> args) {
  return Format(format, std::span<const TFormatArg>(args.begin(), args.size()));
}
