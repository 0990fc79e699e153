/*
 * Formats UTF-16 text from a subset of printf-style specifiers: %[-][width][.precision] followed
 * by s or d in either case, with %% giving one percent sign. FormatInto parses the format and
 * consumes the arguments in order in a single pass. TCompiledFormat does the same parse once into
 * items, and Append replays those items against arguments. Both write through a TWriter and append
 * to the caller's string only once every item has succeeded, so a raised EConvertError leaves out
 * untouched. Arguments beyond the last specifier are ignored.
 */
#include "Format.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

[[noreturn]] void RaiseInvalidFormat(std::u16string_view format) {
  throw EConvertError(u"Format '" + UnicodeString(format) + u"' invalid or incompatible with argument");
}

[[noreturn]] void RaiseMissingArgument(std::u16string_view format) {
  throw EConvertError(u"No argument for format '" + UnicodeString(format) + u"'");
}

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads a run of decimal digits at f; -1 when there is none. A number beyond
// 32 bits is a malformed specifier.
int32_t ReadNumber(const char16_t*& f, const char16_t* end, std::u16string_view format) {
  // Advances f past the digits; checking after each digit keeps n within int64, since n never
  // passes ten times INT32_MAX plus 9.
  if (f == end || !IsDigit(*f)) return -1;
  int64_t n = 0;
  do {
    n = n * 10 + (*f++ - u'0');
    if (n > std::numeric_limits<int32_t>::max()) RaiseInvalidFormat(format);
  } while (f != end && IsDigit(*f));
  return static_cast<int32_t>(n);
}

// Collects the formatted text through a raw cursor, in a buffer on the stack
// while it fits, so that a short result costs one append and no allocation.
class TWriter {
 public:
  TWriter() = default;
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  // Past the units taken there is always room for this many more, so that
  // padding may be written in whole blocks that run over its end.
  static constexpr size_t kSlack = 8;

  // Room for n more units; returns where they go.
  char16_t* Take(size_t n) {
    // Each Take keeps kSlack units spare beyond what it hands out. Grow may move the buffer, so a
    // pointer from one Take must not be used after the next.
    if (fCapacity - fLength < n + kSlack) Grow(n + kSlack);
    char16_t* p = fBuffer + fLength;
    fLength += n;
    return p;
  }

  // Valid only until the next Take moves the buffer or the writer goes away.
  std::u16string_view Text() const { return {fBuffer, fLength}; }

 private:
  void Grow(size_t n) {
    // At least doubling keeps repeated small Takes cheap; the local units are copied only on the
    // first move to the heap, after which fHeap already holds them.
    const size_t capacity = std::max(fCapacity * 2, fLength + n);
    if (fBuffer == fLocal) {
      fHeap.resize(capacity);
      std::copy_n(fLocal, fLength, fHeap.data());
    } else {
      fHeap.resize(capacity);
    }
    fBuffer = fHeap.data();
    fCapacity = capacity;
  }

  char16_t fLocal[512];
  char16_t* fBuffer = fLocal;
  size_t fCapacity = 512;
  size_t fLength = 0;
  UnicodeString fHeap;
};

// n units of c, written in blocks of TWriter::kSlack that may run past p + n
// into the writer's slack; whatever comes next overwrites them.
char16_t* Fill(char16_t* p, size_t n, char16_t c) {
  char16_t block[TWriter::kSlack];
  std::fill_n(block, TWriter::kSlack, c);
  // n is rounded up to whole blocks: n = 10 writes 16 units, 6 past p + n and within the 8 spare
  // units that Take reserved; n = 0 writes none.
  for (size_t k = 0; k < n; k += TWriter::kSlack) std::memcpy(p + k, block, sizeof block);
  return p + n;
}

char16_t* Copy(char16_t* p, std::u16string_view text) {
  // Blank fields are common: spare them the call.
  if (!text.empty()) std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
  return p + text.size();
}

void PutText(TWriter& w, std::u16string_view text, int32_t width, bool leftAlign) {
  // A width of -1 (none), or one not above the text's length, adds no padding; "ab" at width 5
  // gets three spaces, before it unless leftAlign is set.
  const size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
  char16_t* p = w.Take(pad + text.size());
  if (!leftAlign) p = Fill(p, pad, u' ');
  p = Copy(p, text);
  if (leftAlign) Fill(p, pad, u' ');
}

void PutInteger(TWriter& w, int64_t value, int32_t width, int32_t precision, bool leftAlign) {
  // Digits of the magnitude, as unsigned so that INT64_MIN is safe.
  char16_t digits[20];
  char16_t* const end = digits + 20;
  char16_t* d = end;
  uint64_t m = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--d = static_cast<char16_t>(u'0' + m % 10);
    m /= 10;
  } while (m);
  const size_t nDigits = static_cast<size_t>(end - d);
  // Precision is a minimum digit count, filled with zeros after the sign, and width counts the
  // sign too; -42 at width 6, precision 4 gets two zeros, length 5 and one space, giving " -0042".
  const size_t zeros = precision > 0 && static_cast<size_t>(precision) > nDigits ? precision - nDigits : 0;
  const size_t length = (value < 0 ? 1 : 0) + zeros + nDigits;
  const size_t pad = width > 0 && static_cast<size_t>(width) > length ? width - length : 0;
  char16_t* p = w.Take(pad + length);
  if (!leftAlign) p = Fill(p, pad, u' ');
  if (value < 0) *p++ = u'-';
  p = Fill(p, zeros, u'0');
  p = Copy(p, {d, nDigits});
  if (leftAlign) Fill(p, pad, u' ');
}

void FormatInto(TWriter& w, std::u16string_view format, std::span<const TFormatArg> args) {
  const TFormatArg* arg = args.data();
  const TFormatArg* const argsEnd = arg + args.size();
  const char16_t* f = format.data();
  const char16_t* const end = f + format.size();
  while (f != end) {
    if (*f != u'%') {  // literal text up to the next '%'
      const char16_t* literal = f;
      while (f != end && *f != u'%') ++f;
      // Each Take is filled at once, before a later Take can move the buffer.
      Copy(w.Take(static_cast<size_t>(f - literal)), {literal, static_cast<size_t>(f - literal)});
      continue;
    }
    // A '%' that ends the format is malformed.
    if (++f == end) RaiseInvalidFormat(format);
    if (*f == u'%') {
      *w.Take(1) = u'%';
      ++f;
      continue;
    }
    const bool leftAlign = *f == u'-';
    if (leftAlign) ++f;
    const int32_t width = ReadNumber(f, end, format);
    int32_t precision = -1;
    if (f != end && *f == u'.') {
      precision = ReadNumber(++f, end, format);
      // A '.' must be followed by digits, so "%.s" is refused.
      if (precision < 0) RaiseInvalidFormat(format);
    }
    if (f == end) RaiseInvalidFormat(format);
    // OR with 0x20 lowercases the ASCII letters S and D; anything that does not end up as s or d
    // is refused.
    const char16_t type = static_cast<char16_t>(*f++ | 0x20);  // either case
    if (type != u's' && type != u'd') RaiseInvalidFormat(format);
    // Arguments are taken strictly in order, one per specifier.
    if (arg == argsEnd) RaiseMissingArgument(format);
    const bool isText = arg->Kind() == TFormatArg::TKind::Text;
    // A kind mismatch, text for %d or an integer for %s, is refused as invalid rather than
    // converted.
    if (isText != (type == u's')) RaiseInvalidFormat(format);
    if (isText) {
      std::u16string_view text = arg->Text();
      // Precision cuts text to that many UTF-16 units before the padding is worked out.
      if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text = text.substr(0, precision);
      PutText(w, text, width, leftAlign);
    } else {
      PutInteger(w, arg->Int(), width, precision, leftAlign);
    }
    ++arg;
  }
}

}  // namespace

void FormatAppend(UnicodeString& out, std::u16string_view format, std::span<const TFormatArg> args) {
  TWriter w;
  FormatInto(w, format, args);
  // Reached only when the whole format succeeded, so a raise leaves out as it was.
  out.append(w.Text());
}

UnicodeString Format(std::u16string_view format, std::span<const TFormatArg> args) {
  TWriter w;
  FormatInto(w, format, args);
  return UnicodeString(w.Text());
}

TCompiledFormat::TCompiledFormat(std::u16string_view format) : fFormat(format) {
  // The parse of FormatInto, recorded; a malformed specifier becomes an item
  // that raises where FormatInto would have.
  const char16_t* const begin = fFormat.data();
  const char16_t* f = begin;
  const char16_t* const end = f + fFormat.size();
  const auto literal = [&](const char16_t* from, size_t n) {
    TItem item{TItem::TKind::Literal};
    // Items keep offsets into fFormat rather than pointers.
    item.Start = static_cast<size_t>(from - begin);
    item.Length = n;
    fItems.push_back(item);
  };
  try {
    while (f != end) {
      if (*f != u'%') {
        const char16_t* from = f;
        while (f != end && *f != u'%') ++f;
        literal(from, static_cast<size_t>(f - from));
        continue;
      }
      if (++f == end) RaiseInvalidFormat(fFormat);
      if (*f == u'%') {
        // "%%" becomes a literal of the second '%' alone.
        literal(f++, 1);
        continue;
      }
      TItem item{TItem::TKind::Text};
      item.LeftAlign = *f == u'-';
      if (item.LeftAlign) ++f;
      item.Width = ReadNumber(f, end, fFormat);
      if (f != end && *f == u'.') {
        item.Precision = ReadNumber(++f, end, fFormat);
        if (item.Precision < 0) RaiseInvalidFormat(fFormat);
      }
      if (f == end) RaiseInvalidFormat(fFormat);
      const char16_t type = static_cast<char16_t>(*f++ | 0x20);
      if (type != u's' && type != u'd') RaiseInvalidFormat(fFormat);
      item.Kind = type == u's' ? TItem::TKind::Text : TItem::TKind::Integer;
      fItems.push_back(item);
    }
  } catch (const EConvertError&) {
    // Items parsed before the error stay, so Append still copies the earlier literals and checks
    // the earlier arguments, raising the missing-argument error first where FormatInto would.
    fItems.push_back(TItem{TItem::TKind::Invalid});
  }
}

void TCompiledFormat::Append(UnicodeString& out, std::span<const TFormatArg> args) const {
  TWriter w;
  const TFormatArg* arg = args.data();
  const TFormatArg* const argsEnd = arg + args.size();
  for (const TItem& item : fItems) {
    switch (item.Kind) {
      case TItem::TKind::Literal:
        Copy(w.Take(item.Length), std::u16string_view(fFormat).substr(item.Start, item.Length));
        continue;
      case TItem::TKind::Invalid:
        // RaiseInvalidFormat does not return, so control never falls into the argument cases.
        RaiseInvalidFormat(fFormat);
      case TItem::TKind::Text:
      case TItem::TKind::Integer:
        break;
    }
    if (arg == argsEnd) RaiseMissingArgument(fFormat);
    const bool isText = arg->Kind() == TFormatArg::TKind::Text;
    if (isText != (item.Kind == TItem::TKind::Text)) RaiseInvalidFormat(fFormat);
    if (isText) {
      std::u16string_view text = arg->Text();
      if (item.Precision >= 0 && text.size() > static_cast<size_t>(item.Precision))
        text = text.substr(0, static_cast<size_t>(item.Precision));
      PutText(w, text, item.Width, item.LeftAlign);
    } else {
      PutInteger(w, arg->Int(), item.Width, item.Precision, item.LeftAlign);
    }
    ++arg;
  }
  // Only after every item; a raise on the way leaves out unchanged.
  out.append(w.Text());
}
