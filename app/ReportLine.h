#pragma once
// One line of the music-usage report: the two station codes and the ten
// column values of one play-log row in, 32 fixed-width fields out (303
// characters when no value overflows its field and no duration is negative).
// The line has no line break at its end.
//
// Raises EInvalidOp "Invalid floating point operation" when a duration cannot
// be cut to a 64-bit number of seconds (NaN, infinite, too large) or the
// start or end time cannot be counted in 64-bit milliseconds; EOSError when
// ICU refuses the user's locale. No line is made then.

#include <cstdint>

#include "DateUtils.h"
#include "SysUtils.h"

// The ten columns of one play-log row, in the order of the query. A NULL
// column holds what its getter gives for it: empty text, 0, 0.0 or the
// date-time 0.
struct TPlayLogRow {
  TDateTime Start = 0;        // pl.starttime
  int32_t Item = 0;           // pl.item
  double PlayedDuration = 0;  // pl.duration, seconds
  UnicodeString Artist;       // i.artist
  UnicodeString Title;        // i.title
  double ItemDuration = 0;    // i.duration, seconds
  UnicodeString Composer;     // attribute "Komponist"
  UnicodeString LabelCode;    // attribute "Labelcode"
  UnicodeString Label;        // attribute "Label"
  UnicodeString ISRC;         // attribute "ISRC"
};

UnicodeString FormatPlayLogRecord(const UnicodeString& sndmeld, const UnicodeString& sender, TDateTime start,
                                  int32_t item, double playedDuration, const UnicodeString& artist,
                                  const UnicodeString& title, double itemDuration, const UnicodeString& composer,
                                  const UnicodeString& labelCode, const UnicodeString& label,
                                  const UnicodeString& isrc);

// The same line appended to out, so that a caller building many lines can
// reuse one buffer. On failure out is left as it was.
void AppendPlayLogRecord(UnicodeString& out, const UnicodeString& sndmeld, const UnicodeString& sender,
                         const TPlayLogRow& row);
