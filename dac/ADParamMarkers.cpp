/*
 * Finds ":name" markers with one left-to-right scan that jumps over quoted strings and
 * identifiers, comments, dollar-quoted bodies and colon runs, handing each marker to a callback.
 * The public functions collect every marker, keep the first spelling of each name, or copy the
 * text between markers while replacing each marker in the chosen style.
 */
#include "ADParamMarkers.h"

#include "ADConnDef.h"
#include "ADError.h"
#include "ADParams.h"

namespace {

bool IsNameStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c > 0x7F;
}

bool IsNamePart(char16_t c) {
  return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'$' || c == u'#';
}

// Index just past a quoted run that opens at i with `open` and closes with
// `close`; a doubled closer stays inside. Unclosed: the end of the text.
size_t SkipQuoted(std::u16string_view s, size_t i, char16_t close, bool backslashEscapes) {
  ++i;
  while (i < s.size()) {
    if (backslashEscapes && s[i] == u'\\') {
      // A backslash skips itself and the next character, so \' inside E'...' does not close the
      // string; an index pushed past the end just ends the loop.
      i += 2;
      continue;
    }
    if (s[i] == close) {
      if (i + 1 < s.size() && s[i + 1] == close) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return s.size();
}

// A PostgreSQL dollar-quote tag at i ("$$" or "$tag$"); its length, or 0.
size_t DollarTagLength(std::u16string_view s, size_t i) {
  size_t j = i + 1;
  if (j < s.size() && s[j] == u'$') return 2;
  if (j >= s.size() || !(IsNameStart(s[j]))) return 0;
  while (j < s.size() && (IsNameStart(s[j]) || (s[j] >= u'0' && s[j] <= u'9'))) ++j;
  // For $ab$ at i, j stops on the second dollar at i+3, giving length 4; a tag not closed by a
  // dollar gives 0, so the $ is an ordinary character.
  return j < s.size() && s[j] == u'$' ? j - i + 1 : 0;
}

template <class OnMarker>
void ScanMarkers(std::u16string_view s, OnMarker onMarker) {
  size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    // A $ after a name character continues that name (as in abc$1$), so it cannot open a dollar
    // quote.
    const bool afterName = i > 0 && IsNamePart(s[i - 1]);
    switch (c) {
      case u'\'': {
        // An E or e directly before the quote, when it is not the end of a longer name, marks
        // backslash escapes; in NAME'x' the E belongs to NAME.
        const bool escapes = i > 0 && (s[i - 1] == u'E' || s[i - 1] == u'e') && !(i > 1 && IsNamePart(s[i - 2]));
        i = SkipQuoted(s, i, u'\'', escapes);
        continue;
      }
      case u'"': i = SkipQuoted(s, i, u'"', false); continue;
      case u'`': i = SkipQuoted(s, i, u'`', false); continue;
      case u'[': i = SkipQuoted(s, i, u']', false); continue;
      case u'-':
        if (i + 1 < s.size() && s[i + 1] == u'-') {
          const size_t nl = s.find(u'\n', i);
          i = nl == std::u16string_view::npos ? s.size() : nl + 1;
          continue;
        }
        break;
      case u'/':
        if (i + 1 < s.size() && s[i + 1] == u'*') {
          const size_t end = s.find(u"*/", i + 2);
          i = end == std::u16string_view::npos ? s.size() : end + 2;
          continue;
        }
        break;
      case u'$':
        if (!afterName) {
          if (const size_t tag = DollarTagLength(s, i)) {
            const size_t end = s.find(s.substr(i, tag), i + tag);
            i = end == std::u16string_view::npos ? s.size() : end + tag;
            continue;
          }
        }
        break;
      case u':': {
        if (i + 1 < s.size() && s[i + 1] == u':') {  // a cast, and the colons of "a:::b"
          while (i < s.size() && s[i] == u':') ++i;
          continue;
        }
        // A colon followed by a digit or another non-name start, as in :1, stays plain text.
        if (i + 1 < s.size() && IsNameStart(s[i + 1])) {
          size_t j = i + 1;
          while (j < s.size() && IsNamePart(s[j])) ++j;
          onMarker(TADParamMarker{i, j - i, UnicodeString(s.substr(i + 1, j - i - 1))});
          i = j;
          continue;
        }
        break;
      }
      default:
        break;
    }
    ++i;
  }
}

}  // namespace

std::vector<TADParamMarker> ParseParamMarkers(std::u16string_view aSQL) {
  std::vector<TADParamMarker> markers;
  ScanMarkers(aSQL, [&](TADParamMarker m) { markers.push_back(std::move(m)); });
  return markers;
}

std::vector<UnicodeString> ParamNamesOf(std::u16string_view aSQL) {
  std::vector<UnicodeString> names;
  ScanMarkers(aSQL, [&](TADParamMarker m) {
    for (const auto& n : names)
      if (SameTextAZ(n, m.Name)) return;
    names.push_back(std::move(m.Name));
  });
  return names;
}

TADRewrittenSQL RewriteParamMarkers(std::u16string_view aSQL, const TADParams& aParams, TADMarkerStyle aStyle) {
  TADRewrittenSQL r;
  r.Text.reserve(aSQL.size());
  size_t copied = 0;
  for (const auto& m : ParseParamMarkers(aSQL)) {
    const int index = aParams.IndexOf(m.Name);
    if (index < 0) throw EADException(u"Parameter \"" + m.Name + u"\" is not among the command's parameters");
    r.Text.append(aSQL.substr(copied, m.Pos - copied));
    switch (aStyle) {
      case TADMarkerStyle::Question:
        r.Text += u'?';
        // For a=:x or b=:x with one parameter x, this writes two ? and BindOrder becomes [0, 0].
        r.BindOrder.push_back(index);
        break;
      case TADMarkerStyle::DollarNumbered:
        // The same text here writes $1 twice, and BindOrder becomes [0] after the loop.
        r.Text += u'$' + IntToStr(index + 1);
        break;
      case TADMarkerStyle::QuestionNumbered:
        r.Text += u'?' + IntToStr(index + 1);
        break;
    }
    copied = m.Pos + m.Length;
  }
  r.Text.append(aSQL.substr(copied));
  if (aStyle != TADMarkerStyle::Question)
    for (int i = 0; i < aParams.Count(); ++i) r.BindOrder.push_back(i);
  return r;
}
