#include "IniFiles.h"

#include "CodePage.h"
#include "FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }

// The private-profile functions drop spaces and tabs around names and values.
std::u16string_view Trim(std::u16string_view s) { return TrimBlanks(s, TBlanks::SpaceTab); }

bool SameName(std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t r = u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                                     reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()),
                                     U_FOLD_CASE_DEFAULT, &status);
  return U_SUCCESS(status) && r == 0;
}

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    size_t len;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

struct TLine {
  enum { Other, Section, Key } Kind = Other;
  std::u16string_view Name;   // section or key name, trimmed
  std::u16string_view Value;  // raw value after '=' (keys only)
};

TLine Classify(std::u16string_view line) {
  TLine r;
  const std::u16string_view t = Trim(line);
  if (t.empty() || t.front() == u';') return r;
  if (t.front() == u'[') {
    const size_t close = t.rfind(u']');
    if (close != std::u16string_view::npos) {
      r.Kind = TLine::Section;
      r.Name = Trim(t.substr(1, close - 1));
      return r;
    }
  }
  const size_t eq = t.find(u'=');
  if (eq == std::u16string_view::npos) return r;
  r.Kind = TLine::Key;
  r.Name = Trim(t.substr(0, eq));
  r.Value = t.substr(eq + 1);
  return r;
}

// The value a raw value reads as, whole.
std::u16string_view Unquoted(std::u16string_view raw) {
  std::u16string_view v = Trim(raw);
  if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

// The value a raw value reads as through the 2048-unit buffer.
UnicodeString ValueAsRead(std::u16string_view raw) {
  std::u16string_view v = Unquoted(raw);
  if (v.size() > TIniFile::MaxValueLength) {
    size_t cut = TIniFile::MaxValueLength;
    // Never leave half of a surrogate pair behind.
    if (v[cut - 1] >= 0xD800 && v[cut - 1] <= 0xDBFF) --cut;
    v = v.substr(0, cut);
  }
  return UnicodeString(v);
}

// The value as it goes into the file, so that reading gives it back: a
// value that the reading rules would trim or unquote gets one extra pair of
// quotes. A line break cannot be kept inside one line; it becomes a blank
// rather than starting a line of its own that could read as another key or
// section.
UnicodeString ValueAsWritten(std::u16string_view value) {
  UnicodeString v(value);
  for (auto& c : v)
    if (c == u'\r' || c == u'\n') c = u' ';
  const bool needsQuotes = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) ||
                                          (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()));
  return needsQuotes ? u"\"" + v + u"\"" : v;
}

// The encodings a settings file is kept in, as the platform finds them: a
// file that begins with the UTF-16 LE byte-order mark is UTF-16 LE, one that
// is valid UTF-8 is UTF-8 (with or without its mark), any other is in the
// ANSI code page.
enum class TFileEncoding { Utf8, Utf16Le, Ansi };

enum class TEnding { None, CrLf, Lf, Cr };

struct TFileLine {
  std::string Raw;     // the line's bytes in the file, without its ending
  UnicodeString Text;  // the line decoded
  TEnding Ending = TEnding::None;
  bool Rewritten = false;  // Text, not Raw, goes into the file
};

std::string Encode(std::u16string_view text, TFileEncoding encoding) {
  switch (encoding) {
    case TFileEncoding::Utf8:
      return Utf16ToUtf8(text);
    case TFileEncoding::Ansi:
      return UnicodeToCodePage(text, AnsiCodePage());
    case TFileEncoding::Utf16Le:
      break;
  }
  std::string bytes;
  bytes.reserve(2 * text.size());
  for (const char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

UnicodeString Decode(std::string_view bytes, TFileEncoding encoding) {
  switch (encoding) {
    case TFileEncoding::Utf8:
      return Utf8ToUtf16(bytes);
    case TFileEncoding::Ansi:
      return CodePageToUnicode(bytes, AnsiCodePage());
    case TFileEncoding::Utf16Le:
      break;
  }
  UnicodeString text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return text;
}

std::u16string_view EndingText(TEnding ending) {
  switch (ending) {
    case TEnding::CrLf:
      return u"\r\n";
    case TEnding::Lf:
      return u"\n";
    case TEnding::Cr:
      return u"\r";
    case TEnding::None:
      break;
  }
  return u"";
}

// The whole file: its encoding and its lines, each with its own ending, so
// that every line the program does not change goes back byte for byte.
struct TIniText {
  TFileEncoding Encoding = TFileEncoding::Utf8;
  bool Mark = false;  // the file begins with its encoding's byte-order mark
  std::vector<TFileLine> Lines;
  std::string Tail;  // an odd last byte of a UTF-16 file, kept as it was

  static TIniText Parse(std::string_view bytes) {
    TIniText t;
    size_t unit = 1;
    if (bytes.starts_with("\xFF\xFE")) {
      t.Encoding = TFileEncoding::Utf16Le;
      t.Mark = true;
      bytes.remove_prefix(2);
      unit = 2;
      if (bytes.size() % 2 != 0) {
        t.Tail = bytes.substr(bytes.size() - 1);
        bytes.remove_suffix(1);
      }
    } else if (IsValidUtf8(bytes)) {
      t.Mark = bytes.starts_with("\xEF\xBB\xBF");
      if (t.Mark) bytes.remove_prefix(3);
    } else {
      t.Encoding = TFileEncoding::Ansi;
    }
    // The code unit at a position; CR and LF are single units in all three.
    const auto at = [&](size_t i) -> char16_t {
      return unit == 1 ? static_cast<unsigned char>(bytes[i])
                       : static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    };
    const size_t count = bytes.size() / unit;
    size_t start = 0;
    const auto add = [&](size_t end, TEnding ending) {
      TFileLine line;
      line.Raw = std::string(bytes.substr(start * unit, (end - start) * unit));
      line.Text = Decode(line.Raw, t.Encoding);
      line.Ending = ending;
      t.Lines.push_back(std::move(line));
    };
    for (size_t i = 0; i < count; ++i) {
      const char16_t c = at(i);
      if (c == u'\n') {
        add(i, TEnding::Lf);
      } else if (c == u'\r') {
        const bool crlf = i + 1 < count && at(i + 1) == u'\n';
        add(i, crlf ? TEnding::CrLf : TEnding::Cr);
        if (crlf) ++i;
      } else {
        continue;
      }
      start = i + 1;
    }
    if (start < count) add(count, TEnding::None);
    return t;
  }

  // The ending of new lines: that of the file's first line, CR LF when the
  // file has none.
  TEnding NewLineEnding() const {
    for (const auto& line : Lines)
      if (line.Ending != TEnding::None) return line.Ending;
    return TEnding::CrLf;
  }

  void Insert(size_t at, UnicodeString text) {
    const TEnding ending = NewLineEnding();
    // A last line without an ending gets one before a line follows it.
    if (at == Lines.size() && !Lines.empty() && Lines.back().Ending == TEnding::None) {
      Lines.back().Ending = ending;
    }
    TFileLine line;
    line.Text = std::move(text);
    line.Ending = ending;
    line.Rewritten = true;
    Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  }

  // Whether the encoding can hold the text exactly. The ANSI code page's
  // best fit would change what the user typed.
  bool CanHold(std::u16string_view text) const {
    return Encoding != TFileEncoding::Ansi || CodePageToUnicode(Encode(text, Encoding), AnsiCodePage()) == text;
  }

  // The whole file in UTF-8 without a mark, every line's text kept.
  void ToUtf8() {
    Encoding = TFileEncoding::Utf8;
    Mark = false;
    for (auto& line : Lines) line.Rewritten = true;
  }

  // The file's bytes, in one piece: a settings file is small.
  std::string Bytes() const {
    std::string bytes;
    if (Mark) bytes = Encoding == TFileEncoding::Utf16Le ? "\xFF\xFE" : "\xEF\xBB\xBF";
    for (const auto& line : Lines) {
      bytes += line.Rewritten ? Encode(line.Text, Encoding) : line.Raw;
      bytes += Encode(EndingText(line.Ending), Encoding);
    }
    return bytes + Tail;
  }
};

// The settings file's bytes; false when there is no regular file to read.
// A named pipe or a device is never opened for reading: it could block or
// never end. O_NONBLOCK and the check on the open descriptor cover one that
// takes the file's place in between.
bool ReadFileBytes(const std::string& path, std::string& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  out.clear();
  char buf[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace

TIniFile::TIniFile(UnicodeString FileName) : fFileName(std::move(FileName)) {}

UnicodeString TIniFile::ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                                   const UnicodeString& Default) const {
  try {
    std::string bytes;
    if (!ReadFileBytes(Utf16ToUtf8(fFileName), bytes)) return Default;
    const TIniText text = TIniText::Parse(bytes);
    bool inSection = false, sectionSeen = false;
    for (const auto& line : text.Lines) {
      const TLine l = Classify(line.Text);
      if (l.Kind == TLine::Section) {
        inSection = !sectionSeen && SameName(l.Name, Section);
        sectionSeen = sectionSeen || inSection;
      } else if (l.Kind == TLine::Key && inSection && SameName(l.Name, Ident)) {
        return ValueAsRead(l.Value);
      }
    }
    return Default;
  } catch (const std::exception&) {
    return Default;
  }
}

void TIniFile::WriteString(const UnicodeString& Section, const UnicodeString& Ident, const UnicodeString& Value) {
  const std::string path = Utf16ToUtf8(fFileName);
  try {
    TIniText text;
    std::string bytes;
    if (ReadFileBytes(path, bytes)) {
      text = TIniText::Parse(bytes);
    } else {
      // Only a file that is not there is made anew: one that cannot be read
      // is never replaced by what we could not see.
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) throw TFileWriteFailure(TFileWriteFailure::Create, "");
    }

    const UnicodeString written = ValueAsWritten(Value);
    bool changed = true;
    size_t header = text.Lines.size();
    for (size_t i = 0; i < text.Lines.size(); ++i) {
      const TLine l = Classify(text.Lines[i].Text);
      if (l.Kind == TLine::Section && SameName(l.Name, Section)) {
        header = i;
        break;
      }
    }
    if (header == text.Lines.size()) {
      text.Insert(text.Lines.size(), u"[" + Section + u"]");
      text.Insert(text.Lines.size(), Ident + u"=" + written);
    } else {
      size_t insertAt = header + 1;
      bool found = false;
      for (size_t i = header + 1; i < text.Lines.size(); ++i) {
        TFileLine& line = text.Lines[i];
        const TLine l = Classify(line.Text);
        if (l.Kind == TLine::Section) break;
        if (l.Kind != TLine::Key) continue;
        if (SameName(l.Name, Ident)) {
          found = true;
          // A value that reads as the one to write keeps its line as written.
          changed = Unquoted(l.Value) != Unquoted(written);
          if (changed) {
            line.Text = UnicodeString(l.Name) + u"=" + written;
            line.Rewritten = true;
          }
          break;
        }
        insertAt = i + 1;
      }
      if (!found) text.Insert(insertAt, Ident + u"=" + written);
    }

    if (!changed) {
      // Nothing to write, but a file the user may not write still says so.
      CheckFileWritable(path);
      return;
    }
    // A value the ANSI code page cannot hold turns the whole file into
    // UTF-8, so that nothing typed is lost.
    if (!text.CanHold(written) || !text.CanHold(Ident) || !text.CanHold(Section)) text.ToUtf8();
    // A new file may hold a password: its owner's alone.
    TFileReplacer file(path, S_IRUSR | S_IWUSR, true);
    file.Write(text.Bytes());
    file.Commit();
  } catch (const TFileWriteFailure&) {
    throw EIniFileException(u"Unable to write to " + fFileName);
  } catch (const EConvertError&) {
    throw EIniFileException(u"Unable to write to " + fFileName);
  }
}
