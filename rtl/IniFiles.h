#pragma once
// Initialisation files ("[Section]" lines followed by "Key=Value" lines) with
// the reading rules of the Windows private-profile functions:
// - section and key names match without regard to case;
// - blanks (space, tab) around names and values are dropped, then one pair of
//   matching enclosing quotes ("..." or '...') is removed from the value;
// - a line whose first non-blank character is ';' is a comment; lines before
//   the first section and lines without '=' are not keys;
// - the first key of a name wins, a repeated section is not read;
// - a value arrives cut to 2047 UTF-16 units.
//
// A file is kept as the platform finds it. One that begins with the UTF-16
// LE byte-order mark is read and written as UTF-16 LE with its mark; one
// that is valid UTF-8 stays UTF-8, with its mark if it has one; any other is
// in the ANSI code page and stays so, unless a value to write cannot be held
// in it exactly: then the whole file is rewritten in UTF-8, every other line
// meaning what it meant, so that nothing typed is lost.
//
// Every line a write does not change stays byte for byte as it was, its own
// line ending included; a key whose value is unchanged keeps its line as
// written, so writing back the values read leaves the file as it was. New
// lines take the ending of the file's first line (CR LF when it has none).
// A new file is UTF-8 without a mark, with CR LF, readable and writable by
// its owner only (it may hold a password).
//
// The file reaches the disk through TFileReplacer (FileReplace.h): whole or
// not at all, with its owner, group and mode kept, never against its own
// permissions, in place where the directory may not be written. Anything
// but a regular file (a pipe, a device, a directory) reads as missing and
// is never written.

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
  // "Unable to write to <file name>" when the file cannot be written, also
  // when the value is unchanged and nothing needs writing; the file is then
  // left as it was.
  void WriteString(const UnicodeString& Section, const UnicodeString& Ident, const UnicodeString& Value);

  // The longest value that ReadString gives, in UTF-16 units.
  static constexpr size_t MaxValueLength = 2047;

 private:
  UnicodeString fFileName;
};
