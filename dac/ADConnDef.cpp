#include "ADConnDef.h"

#include "ADError.h"

namespace {

// Blanks around keys and values, line breaks included (a connection string
// pasted from a file may carry them).
bool IsBlank(char16_t c) { return IsTextBlank(c, TBlanks::WithLineBreaks); }
std::u16string_view Trim(std::u16string_view s) { return TrimBlanks(s, TBlanks::WithLineBreaks); }

bool HoldsNul(std::u16string_view s) { return s.find(u'\0') != std::u16string_view::npos; }

// Refuses a pair with a NUL in its key or its value. The key is named with
// each NUL written as "\0"; the value is never shown.
void CheckNoNul(std::u16string_view aKey, std::u16string_view aValue) {
  if (!HoldsNul(aKey) && !HoldsNul(aValue)) return;
  if (aKey.empty()) throw EADException(u"Invalid connection string: a value without a key holds a NUL character");
  UnicodeString key;
  for (const char16_t c : aKey) {
    if (c == u'\0')
      key += u"\\0";
    else
      key += c;
  }
  if (HoldsNul(aKey))
    throw EADException(u"Invalid connection string: the key \"" + key + u"\" holds a NUL character");
  throw EADException(u"Invalid connection string: the value of \"" + key + u"\" holds a NUL character");
}

}  // namespace

UnicodeString TADConnectionDefParams::Value(std::u16string_view aKey) const {
  for (const auto& [key, value] : fItems)
    if (SameTextAZ(key, aKey)) return value;
  return {};
}

bool TADConnectionDefParams::HasValue(std::u16string_view aKey) const {
  for (const auto& item : fItems)
    if (SameTextAZ(item.first, aKey)) return true;
  return false;
}

void TADConnectionDefParams::SetValue(std::u16string_view aKey, UnicodeString aValue) {
  for (auto& [key, value] : fItems) {
    if (SameTextAZ(key, aKey)) {
      value = std::move(aValue);
      return;
    }
  }
  fItems.emplace_back(UnicodeString(aKey), std::move(aValue));
}

void TADConnectionDefParams::Remove(std::u16string_view aKey) {
  std::erase_if(fItems, [&](const auto& item) { return SameTextAZ(item.first, aKey); });
}

bool IsConnectionStringWithPairs(std::u16string_view aText) { return aText.find(u'=') != std::u16string_view::npos; }

// A value that opens with a quote or a brace runs to its closer, which must
// be followed by ";" or the end; a doubled closer inside stands for one. When
// no such closer exists the value is ordinary text up to the next ";".
static bool TryReadEnclosed(std::u16string_view s, size_t start, size_t& end, UnicodeString& value) {
  const char16_t open = s[start];
  const char16_t close = open == u'{' ? u'}' : u'"';
  UnicodeString out;
  size_t i = start + 1;
  while (i < s.size()) {
    if (s[i] == close) {
      if (i + 1 < s.size() && s[i + 1] == close) {
        out.push_back(close);
        i += 2;
        continue;
      }
      size_t j = i + 1;
      while (j < s.size() && IsBlank(s[j])) ++j;
      if (j == s.size() || s[j] == u';') {
        end = j;
        value = std::move(out);
        return true;
      }
      return false;
    }
    out.push_back(s[i++]);
  }
  return false;
}

TADConnectionDefParams ParseConnectionString(std::u16string_view aText) {
  TADConnectionDefParams result;
  size_t pos = 0;
  while (pos <= aText.size()) {
    // The key part runs to "=" or ";".
    size_t i = pos;
    while (i < aText.size() && aText[i] != u'=' && aText[i] != u';') ++i;
    if (i == aText.size() || aText[i] == u';') {
      // A token without "=": the database.
      const auto token = Trim(aText.substr(pos, i - pos));
      CheckNoNul(kADDatabase, token);
      if (!token.empty()) result.SetValue(kADDatabase, UnicodeString(token));
      pos = i + 1;
      continue;
    }
    const auto key = Trim(aText.substr(pos, i - pos));
    size_t v = i + 1;
    while (v < aText.size() && IsBlank(aText[v])) ++v;
    UnicodeString value;
    size_t end = v;
    if (!(v < aText.size() && (aText[v] == u'"' || aText[v] == u'{') && TryReadEnclosed(aText, v, end, value))) {
      end = aText.find(u';', v);
      if (end == std::u16string_view::npos) end = aText.size();
      value = UnicodeString(Trim(aText.substr(v, end - v)));
    }
    CheckNoNul(key, value);
    if (!key.empty()) result.SetValue(key, std::move(value));
    pos = end + 1;
  }
  return result;
}
