#pragma once
// Initialisation files ("[Section]" lines followed by "Key=Value" lines) with
// the reading rules of the Windows private-profile functions:
// - section and key names match without regard to case;
// - blanks (space, tab) around names and values are dropped, then one pair of
//   matching enclosing quotes ("..." or '...') is removed from the value;
// - a line whose first non-blank character is ';' is a comment; lines before
//   the first section and lines without '=' are not keys;
// - the first key of a name wins, a repeated section is not read;
// - a value arrives cut to 2047 UTF-16 units;
// - the file is read as UTF-8 when it is valid UTF-8, else in the ANSI code
//   page.
//
// Every write rewrites the whole file through a temporary file beside it
// (written, flushed to disk, then renamed over the old one), so a crash never
// leaves half a file. Every other line of the file survives. Lines end in
// CR LF, the text is UTF-8 without a byte-order mark. A new file is readable
// and writable by its owner only (it may hold a password); an existing file
// keeps its mode. A file without any write permission bit is read-only and is
// never replaced, whoever runs the program.

#include "SysUtils.h"

class TIniFile {
 public:
  // Stores the name only; the file is not touched.
  explicit TIniFile(UnicodeString FileName);

  const UnicodeString& FileName() const noexcept { return fFileName; }

  // The value of Ident in Section, or Default when the file, the section or
  // the key is missing or the file cannot be read. Never raises.
  UnicodeString ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                           const UnicodeString& Default) const;

  // Writes Value at once, creating the file, the section or the key when
  // missing; an empty value is written as "Ident=". Raises EIniFileException
  // "Unable to write to <file name>" when the file cannot be written; the
  // file is then left as it was.
  void WriteString(const UnicodeString& Section, const UnicodeString& Ident, const UnicodeString& Value);

  // The longest value that ReadString gives, in UTF-16 units.
  static constexpr size_t MaxValueLength = 2047;

 private:
  UnicodeString fFileName;
};
