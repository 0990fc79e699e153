#pragma once
// Parameter markers of an SQL text: a colon followed by a name.
//
// A name starts with a letter (A-Z, a-z, or any character above U+007F) or
// "_" and goes on with letters, digits, "_", "$" and "#". No marker is found
//   - inside a quoted string '...' ('' escapes a quote; E'...' also takes
//     backslash escapes), a PostgreSQL dollar-quoted string $tag$...$tag$,
//   - inside a quoted identifier "...", [...] or `...`,
//   - inside a comment (-- to the end of the line, /* ... */),
//   - in a "::" cast (a::int): a colon next to another colon never starts one.
// Names compare without regard to case for A-Z only (SameTextAZ).

#include <cstddef>
#include <string_view>
#include <vector>

#include "SysUtils.h"

class TADParams;

struct TADParamMarker {
  size_t Pos;          // index of the colon in the text
  size_t Length;       // colon and name
  UnicodeString Name;  // as written
};

// Every marker, in text order.
std::vector<TADParamMarker> ParseParamMarkers(std::u16string_view aSQL);

// One name per distinct parameter, in order of first appearance, spelled as
// first written. This is the parameter list a command builds from its text.
std::vector<UnicodeString> ParamNamesOf(std::u16string_view aSQL);

// How a driver wants the markers written for its database.
enum class TADMarkerStyle : uint8_t {
  Question,          // "?" for every occurrence (ODBC); BindOrder says which
                     // parameter each "?" takes, in text order
  DollarNumbered,    // "$1", "$2", ... by parameter position (PostgreSQL);
                     // a repeated name reuses its number
  QuestionNumbered,  // "?1", "?2", ... by parameter position (SQLite)
};

struct TADRewrittenSQL {
  UnicodeString Text;
  // Question: for each "?" in text order, the 0-based index of its parameter
  // in the TADParams. Numbered styles: the identity 0..Count-1 (the number
  // written is index + 1), so a driver may bind the same way in every style.
  std::vector<int> BindOrder;
};

// Rewrites every marker of aSQL for aStyle. aParams is the command's
// collection; a marker whose name is not in it (cannot happen when the
// collection was built from the same text) raises EADException naming it.
TADRewrittenSQL RewriteParamMarkers(std::u16string_view aSQL, const TADParams& aParams, TADMarkerStyle aStyle);
