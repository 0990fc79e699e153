#include "IniFiles.h"

#include "CodePage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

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

// A file that is not UTF-8 was written in the ANSI code page (as Windows
// writes a new settings file).
UnicodeString DecodeAnsi(std::string_view bytes) { return AnsiToUnicode(bytes); }

UnicodeString DecodeFileText(std::string_view bytes) {
  if (!IsValidUtf8(bytes)) return DecodeAnsi(bytes);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return Utf8ToUtf16(bytes);
}

// Lines without their ends; CR LF, LF and a lone CR all end a line.
std::vector<UnicodeString> SplitLines(std::u16string_view text) {
  std::vector<UnicodeString> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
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

UnicodeString ValueAsRead(std::u16string_view raw) {
  std::u16string_view v = Trim(raw);
  if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()) v = v.substr(1, v.size() - 2);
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

// Reads a whole file. False with errno set when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Replaces the file at path by content: a temporary file beside it takes the
// content and the mode, reaches the disk, and is renamed over the old file.
// False when any step fails; the old file is then untouched.
bool ReplaceFile(const std::string& path, std::string_view content, mode_t mode, const struct stat* existing) {
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  if (ok && existing && (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())) {
    // Keep the owner of a shared file where we may; the mode already limits
    // who can read the new one.
    (void)!::fchown(fd, existing->st_uid, existing->st_gid);
  }
  ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable; the new content is complete either way.
  const int dfd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace

TIniFile::TIniFile(UnicodeString FileName) : fFileName(std::move(FileName)) {}

UnicodeString TIniFile::ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                                   const UnicodeString& Default) const {
  try {
    std::string bytes;
    if (!ReadFileBytes(Utf16ToUtf8(fFileName), bytes)) return Default;
    const UnicodeString text = DecodeFileText(bytes);
    bool inSection = false, sectionSeen = false;
    for (const auto& line : SplitLines(text)) {
      const TLine l = Classify(line);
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
  const auto fail = [this] { throw EIniFileException(u"Unable to write to " + fFileName); };

  std::string path = Utf16ToUtf8(fFileName);
  struct stat st {};
  bool exists = false;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      // Write through a link to the file it names, keeping the link.
      char* real = ::realpath(path.c_str(), nullptr);
      if (!real) fail();
      path = real;
      std::free(real);
      if (::stat(path.c_str(), &st) != 0) fail();
    }
    exists = true;
  } else if (errno != ENOENT) {
    fail();
  }

  std::vector<UnicodeString> lines;
  mode_t mode = S_IRUSR | S_IWUSR;
  if (exists) {
    if (!S_ISREG(st.st_mode)) fail();
    // A file nobody may write is read-only, also for root; the rename below
    // would otherwise go around the file's own permissions.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0) fail();
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) fail();  // never replace what we could not read
    lines = SplitLines(DecodeFileText(bytes));
    mode = st.st_mode & 07777;
  }

  const UnicodeString keyLine = u"=" + ValueAsWritten(Value);
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    const TLine l = Classify(lines[i]);
    if (l.Kind == TLine::Section && SameName(l.Name, Section)) {
      header = i;
      break;
    }
  }
  if (header == lines.size()) {
    lines.push_back(u"[" + Section + u"]");
    lines.push_back(Ident + keyLine);
  } else {
    size_t insertAt = header + 1;
    bool replaced = false;
    for (size_t i = header + 1; i < lines.size(); ++i) {
      const TLine l = Classify(lines[i]);
      if (l.Kind == TLine::Section) break;
      if (l.Kind != TLine::Key) continue;
      if (SameName(l.Name, Ident)) {
        lines[i] = UnicodeString(l.Name) + keyLine;
        replaced = true;
        break;
      }
      insertAt = i + 1;
    }
    if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), Ident + keyLine);
  }

  UnicodeString text;
  for (const auto& line : lines) text += line + u"\r\n";
  if (!ReplaceFile(path, Utf16ToUtf8(text), mode, exists ? &st : nullptr)) fail();
}
