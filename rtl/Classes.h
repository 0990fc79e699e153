#pragma once
// TStringList: lines of text, joined with CR LF, saved in a text encoding.
// A year of plays is about a million lines of 300 characters, so the lines
// are kept compactly (UTF-8, in fixed blocks that never move) rather than as
// a million separate UTF-16 strings; the joined text is made when asked for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "SysUtils.h"

// A text encoding for saving: the system's ANSI code page (single-byte, no
// byte-order mark) or UTF-8 (with its byte-order mark).
// "List index out of bounds (%d)"
TRAMOVIX_EXCEPTION_CLASS(EStringListError, Exception)

enum class TEncoding { ANSI, UTF8 };

class TStringList {
 public:
  void Add(std::u16string_view line);
  void Clear();
  size_t Count() const { return fCount; }
  // Line index (0-based, below Count()) without its CR LF, into out (its
  // earlier content replaced), so that a view can read only what it shows.
  void GetLine(size_t index, UnicodeString& out) const;
  UnicodeString Line(size_t index) const;
  // UTF-16 units of the longest line, without its CR LF.
  size_t MaxLineLength() const { return fMaxLine; }
  // Every line followed by CR LF, the last one too; empty for no lines.
  UnicodeString Text() const;

  // Writes Text() in the encoding to fileName (relative names resolve
  // against the current directory), block by block, through TFileReplacer:
  // an earlier file is replaced only by the whole new text, keeps its owner,
  // group and mode, and is never replaced when the user may not write it; a
  // new file gets 0666 less the umask.
  // Raises EFCreateError "Cannot create file "%s". %s" (full path, system's
  // reason) when the file cannot be created or replaced, and EWriteError
  // "Stream write error" when writing fails (a full disk).
  void SaveToFile(const std::string& fileName, TEncoding encoding) const;

 private:
  // Whole lines with their CR LF, in UTF-8; a line never spans two blocks.
  std::vector<std::string> fBlocks;
  // Where each line starts: block index in the high 32 bits, byte offset in
  // the low 32 bits (a block is far smaller than 4 GiB).
  std::vector<uint64_t> fLineStart;
  size_t fCount = 0;
  size_t fUnits = 0;  // UTF-16 units of Text()
  size_t fMaxLine = 0;
};
