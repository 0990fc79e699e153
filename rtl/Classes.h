#pragma once
// TStringList: lines of text, joined with CR LF, saved in a text encoding.
// A year of plays is about a million lines of 300 characters, so the lines
// are not kept as a million separate UTF-16 strings:
//
// - A list told the file it will be saved to (PrepareFile) writes each line,
//   as it is added, in the ANSI code page into an unnamed file beside that
//   file, and reads the line back from there when asked for it. Only a line
//   that the code page cannot give back (a character it lacks) stays in
//   memory too. Saving then only gives the unnamed file its name.
// - Otherwise the lines are kept compactly in memory (UTF-8, in blocks that
//   never move) and converted when the list is saved.
//
// Either way a line reads back as it was added, and the joined text is made
// only when asked for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CodePage.h"
#include "Memory.h"
#include "SysUtils.h"

// "List index out of bounds (%d)"
TRAMOVIX_EXCEPTION_CLASS(EStringListError, Exception)

// A text encoding for saving: the system's ANSI code page (single-byte, no
// byte-order mark) or UTF-8 (with its byte-order mark).
enum class TEncoding { ANSI, UTF8 };

class TStringList {
 public:
  TStringList();
  ~TStringList();
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  void Add(std::u16string_view line);
  void Clear();
  size_t Count() const { return fLines.size(); }
  // Line index (0-based, below Count()) without its CR LF, into out (its
  // earlier content replaced), so that a view can read only what it shows.
  // Raises EReadError "Stream read error" when the prepared file cannot be
  // read.
  void GetLine(size_t index, UnicodeString& out) const;
  UnicodeString Line(size_t index) const;
  // UTF-16 units of the longest line, without its CR LF.
  size_t MaxLineLength() const { return fMaxLine; }
  // Every line followed by CR LF, the last one too; empty for no lines.
  UnicodeString Text() const;

  // For an empty list that will be saved to fileName in the ANSI code page:
  // from now on the lines added are written into an unnamed file in
  // fileName's directory (see the top of this file). Nothing can be seen in
  // the directory until SaveToFile. Where no unnamed file can be made there
  // (a file system without them, a file that would be written in place, a
  // directory or file the user may not write), nothing is prepared, the
  // lines stay in memory, and SaveToFile finds out what fails, as it would
  // have without this call. Should writing the unnamed file fail (a full
  // disk), the lines from there on stay in memory and SaveToFile raises
  // that failure.
  void PrepareFile(const std::string& fileName);

  // Writes Text() in the encoding to fileName (relative names resolve
  // against the current directory), block by block, through TFileReplacer:
  // an earlier file is replaced only by the whole new text, keeps its owner,
  // group and mode, and is never replaced when the user may not write it; a
  // new file gets 0666 less the umask. For the file and encoding prepared,
  // the prepared file is put in place; the lines in it are read from there
  // afterwards.
  // Raises EFCreateError "Cannot create file "%s". %s" (full path, system's
  // reason) when the file cannot be created or replaced, and EWriteError
  // "Stream write error" when writing fails (a full disk).
  void SaveToFile(const std::string& fileName, TEncoding encoding) const;

 private:
  struct TPrepared;
  struct TMemoryBlock {
    TBlock Data;
    size_t Used = 0;
    size_t Capacity = 0;
  };

  // Room for at least most bytes in the last memory block; where they start.
  char* TakeMemory(size_t most, uint64_t& position);
  void AddToMemory(std::u16string_view line);
  // The patch of the line about to be added from fMisses; its bytes start
  // at lineStart of the prepared buffer.
  void AddPatch(std::u16string_view line, size_t lineStart);
  void ReadFileBytes(uint64_t offset, size_t length, std::string& out) const;
  void ReadFileLine(size_t index, UnicodeString& out) const;
  // Writes the prepared bytes; on failure keeps them and remembers why.
  void FlushPrepared() const;

  // One entry per line. A line in memory: kInMemory and the index of its
  // entry in fMemoryStart. A line in the prepared file: its byte offset in
  // the low kOffsetBits and its length in bytes above them, and kPatched
  // when it has a patch: the characters its bytes cannot give back.
  std::vector<uint64_t> fLines;
  // Lines in memory (UTF-8) and patches; neither ever spans two blocks. A
  // position: block index in the high 32 bits, byte offset in the low 32.
  std::vector<TMemoryBlock> fBlocks;
  std::vector<uint64_t> fMemoryStart;
  // The lines with patches, in order, and where each patch starts.
  std::vector<size_t> fPatchedLines;
  std::vector<uint64_t> fPatchStart;
  std::vector<TAnsiMiss> fMisses;  // of the line being added
  std::unique_ptr<TPrepared> fPrepared;
  size_t fUnits = 0;  // UTF-16 units of Text()
  size_t fMaxLine = 0;
};
