#include "CodePage.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "Locale.h"

namespace {

// The pages we can produce, in the order of their slots in the table cache.
constexpr std::array<int, 10> kCodePages = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

int PageSlot(int codePage) {
  for (size_t i = 0; i < kCodePages.size(); ++i)
    if (kCodePages[i] == codePage) return static_cast<int>(i);
  return -1;
}

struct CodePageTables {
  std::array<char16_t, 256> toUnicode;
  // One byte for every BMP code unit: the exact byte, else the best fit,
  // else '?'. Surrogates map to '?'; the encoder folds a pair into one.
  std::array<uint8_t, 0x10000> fromUnicode;
};

char16_t PrivateUseForByte(int b) { return static_cast<char16_t>(0xF700 + b); }

// Byte -> UTF-16 from ICU's converter for the page. ICU leaves a few bytes
// unassigned that Windows still decodes: those in 0x80..0x9F become the C1
// control of the same value (as Windows does), the rest a private-use code
// point of our own, so that every byte survives a round trip.
void BuildToUnicode(int codePage, std::array<char16_t, 256>& table) {
  for (int b = 0; b < 0x80; ++b) table[b] = static_cast<char16_t>(b);
  UErrorCode status = U_ZERO_ERROR;
  const std::string name = "windows-" + std::to_string(codePage);
  std::unique_ptr<UConverter, decltype(&ucnv_close)> conv(ucnv_open(name.c_str(), &status), &ucnv_close);
  if (U_FAILURE(status)) throw EConvertError(u"No conversion table for code page " + IntToStr(codePage));
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  for (int b = 0x80; b < 0x100; ++b) {
    const char in = static_cast<char>(b);
    UChar out[4];
    status = U_ZERO_ERROR;
    ucnv_resetToUnicode(conv.get());
    const int32_t n = ucnv_toUChars(conv.get(), out, 4, &in, 1, &status);
    if (U_SUCCESS(status) && n == 1 && out[0] != 0xFFFD && out[0] != 0x1A)
      table[b] = out[0];
    else
      table[b] = b < 0xA0 ? static_cast<char16_t>(b) : PrivateUseForByte(b);
  }
}

bool IsExoticSpace(char32_t c) {
  return (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0x00A0;
}

// What Windows' best-fit step does for a character the page lacks, as far
// as we copy it; -1 when there is no fit and '?' must be written.
int BestFit(char32_t c, const std::array<int16_t, 0x10000>& exact, const icu::Normalizer2& nfd) {
  if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<int>(c - 0xFEE0);  // fullwidth ASCII
  if (c == 0x221E) return '8';                                         // infinity
  if (IsExoticSpace(c)) return ' ';
  if (c == 0x0141) return 'L';
  if (c == 0x0142) return 'l';
  // A letter with diacritics: walk its canonical decomposition from the most
  // composed form down (U+01FB -> U+00E5 -> 'a') and take the first base
  // that the page holds. Only letters: a decomposed symbol such as U+2260
  // would turn into its opposite ('=').
  if ((U_GET_GC_MASK(c) & U_GC_L_MASK) == 0) return -1;
  icu::UnicodeString decomposition;
  char32_t current = c;
  for (int depth = 0; depth < 8 && nfd.getRawDecomposition(static_cast<UChar32>(current), decomposition); ++depth) {
    current = static_cast<char32_t>(decomposition.char32At(0));
    if (current < 0x10000 && exact[current] >= 0) return exact[current];
  }
  return -1;
}

std::unique_ptr<CodePageTables> BuildTables(int codePage) {
  auto t = std::make_unique<CodePageTables>();
  BuildToUnicode(codePage, t->toUnicode);
  auto exact = std::make_unique<std::array<int16_t, 0x10000>>();
  exact->fill(-1);
  for (int b = 0; b < 256; ++b) (*exact)[t->toUnicode[b]] = static_cast<int16_t>(b);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) throw EConvertError(u"Unicode normalization data is missing");
  for (char32_t c = 0; c < 0x10000; ++c) {
    int byte = (*exact)[c];
    if (byte < 0 && !(c >= 0xD800 && c <= 0xDFFF)) byte = BestFit(c, *exact, *nfd);
    t->fromUnicode[c] = static_cast<uint8_t>(byte < 0 ? '?' : byte);
  }
  return t;
}

// Built on first use of a page, once, whichever thread gets there first.
const CodePageTables& TablesFor(int codePage) {
  static std::array<std::once_flag, kCodePages.size()> once;
  static std::array<std::unique_ptr<CodePageTables>, kCodePages.size()> tables;
  const int slot = PageSlot(codePage);
  if (slot < 0) throw EConvertError(u"Unsupported code page " + IntToStr(codePage));
  std::call_once(once[static_cast<size_t>(slot)], [&] { tables[static_cast<size_t>(slot)] = BuildTables(codePage); });
  return *tables[static_cast<size_t>(slot)];
}

std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

int CodePageForLocale(const std::string& localeName) {
  // Cut the POSIX decorations ("sr_RS.UTF-8@latin") but keep what the
  // modifier says about the script.
  std::string id = localeName;
  std::string modifier;
  if (auto at = id.find('@'); at != std::string::npos) {
    modifier = Lower(id.substr(at + 1));
    id.resize(at);
  }
  if (auto dot = id.find('.'); dot != std::string::npos) id.resize(dot);

  UErrorCode status = U_ZERO_ERROR;
  char buf[ULOC_FULLNAME_CAPACITY] = {};
  uloc_getLanguage(id.c_str(), buf, sizeof buf, &status);
  const std::string lang = U_SUCCESS(status) ? Lower(buf) : std::string();

  auto script = [&]() -> std::string {
    if (modifier == "latin") return "Latn";
    if (modifier == "cyrillic") return "Cyrl";
    UErrorCode st = U_ZERO_ERROR;
    char full[ULOC_FULLNAME_CAPACITY] = {};
    uloc_addLikelySubtags(id.c_str(), full, sizeof full, &st);
    char sc[ULOC_SCRIPT_CAPACITY] = {};
    if (U_SUCCESS(st)) uloc_getScript(full, sc, sizeof sc, &st);
    return U_SUCCESS(st) ? std::string(sc) : std::string();
  };

  // Languages whose Windows locales come in a Latin and a Cyrillic form.
  if (lang == "sr") return script() == "Latn" ? 1250 : 1251;
  if (lang == "bs") return script() == "Cyrl" ? 1251 : 1250;
  if (lang == "az") return script() == "Cyrl" ? 1251 : 1254;

  struct Entry {
    const char* lang;
    int codePage;
  };
  static constexpr Entry kTable[] = {
      {"cs", 1250}, {"pl", 1250}, {"sk", 1250}, {"sl", 1250}, {"hu", 1250}, {"hr", 1250}, {"ro", 1250},
      {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"mk", 1251}, {"kk", 1251}, {"ky", 1251},
      {"tt", 1251}, {"mn", 1251}, {"el", 1253}, {"tr", 1254}, {"he", 1255}, {"iw", 1255}, {"ar", 1256},
      {"fa", 1256}, {"ur", 1256}, {"et", 1257}, {"lv", 1257}, {"lt", 1257}, {"vi", 1258}, {"th", 874},
  };
  for (const auto& e : kTable)
    if (lang == e.lang) return e.codePage;
  // Western European, and every language Windows serves with a multi-byte
  // page (ja, zh, ko) or with none.
  return 1252;
}

namespace {

// 0 until the first call reads the locale.
std::atomic<int> gAnsiCodePage{0};

}  // namespace

int AnsiCodePage() {
  // Like the system setting it stands for, fixed for the life of the process.
  int codePage = gAnsiCodePage.load(std::memory_order_acquire);
  if (codePage == 0) {
    int unread = 0;
    codePage = CodePageForLocale(UserLocaleName());
    if (!gAnsiCodePage.compare_exchange_strong(unread, codePage, std::memory_order_acq_rel)) codePage = unread;
  }
  return codePage;
}

void RereadAnsiCodePage() { gAnsiCodePage.store(CodePageForLocale(UserLocaleName()), std::memory_order_release); }

namespace {

void UnicodeToCodePageInto(std::u16string_view text, int codePage, AnsiString& out) {
  const auto& table = TablesFor(codePage).fromUnicode;
  out.resize(text.size());
  char* o = out.data();
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p < end) {
    const char16_t c = *p++;
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
      ++p;  // a character beyond the BMP is one character, so one '?'
      *o++ = '?';
    } else {
      *o++ = static_cast<char>(table[c]);
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

// Units of a run of ASCII at the start of text, in steps of eight.
size_t AsciiPrefix(const char16_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 4, 8);
    if ((a | b) & 0xFF80FF80FF80FF80u) break;
  }
  return i;
}

}  // namespace

namespace {

void AddMiss(std::vector<TAnsiMiss>& misses, size_t byte, size_t unit, size_t units) {
  if (!misses.empty() && misses.back().Byte + misses.back().Bytes == byte) {
    ++misses.back().Bytes;
    misses.back().Units += units;
  } else {
    misses.push_back({byte, 1, unit, units});
  }
}

}  // namespace

bool AppendUnicodeAsAnsi(std::u16string_view text, AnsiString& out, std::vector<TAnsiMiss>* misses) {
  const CodePageTables& tables = TablesFor(AnsiCodePage());
  const size_t start = out.size();
  out.resize(start + text.size());
  char* o = out.data() + start;
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  bool exact = true;
  while (p < end) {
    // Report text is mostly ASCII: narrow it eight units at a time.
    const size_t ascii = AsciiPrefix(p, static_cast<size_t>(end - p));
    for (size_t k = 0; k < ascii; ++k) o[k] = static_cast<char>(p[k]);
    o += ascii;
    p += ascii;
    for (size_t k = 0; k < 8 && p < end; ++k) {
      const char16_t c = *p++;
      if (c < 0x80) {
        *o++ = static_cast<char>(c);
      } else if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
        ++p;  // a character beyond the BMP is one character, so one '?'
        if (misses) AddMiss(*misses, static_cast<size_t>(o - out.data()), static_cast<size_t>(p - 2 - text.data()), 2);
        *o++ = '?';
        exact = false;
      } else {
        const uint8_t b = tables.fromUnicode[c];
        if (tables.toUnicode[b] != c) {
          exact = false;
          if (misses) AddMiss(*misses, static_cast<size_t>(o - out.data()), static_cast<size_t>(p - 1 - text.data()), 1);
        }
        *o++ = static_cast<char>(b);
      }
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return exact;
}

void AppendAnsiAsUnicode(std::string_view text, UnicodeString& out) {
  const auto& table = TablesFor(AnsiCodePage()).toUnicode;
  const size_t start = out.size();
  out.resize(start + text.size());
  char16_t* o = out.data() + start;
  for (const char c : text) *o++ = table[static_cast<unsigned char>(c)];
}

AnsiString UnicodeToCodePage(std::u16string_view text, int codePage) {
  AnsiString out;
  UnicodeToCodePageInto(text, codePage, out);
  return out;
}

UnicodeString CodePageToUnicode(std::string_view text, int codePage) {
  const auto& table = TablesFor(codePage).toUnicode;
  UnicodeString out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = table[static_cast<unsigned char>(text[i])];
  return out;
}

AnsiString UnicodeToAnsi(std::u16string_view text) { return UnicodeToCodePage(text, AnsiCodePage()); }

void UnicodeToAnsiInto(std::u16string_view text, AnsiString& out) { UnicodeToCodePageInto(text, AnsiCodePage(), out); }

UnicodeString AnsiToUnicode(std::string_view text) { return CodePageToUnicode(text, AnsiCodePage()); }
