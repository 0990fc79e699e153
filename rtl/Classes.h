#pragma once
// TStringList: lines of text, joined with CR LF, saved in a text encoding.
// Lines are kept in one buffer, already joined, because a year of plays is
// about a million lines and the whole text is wanted twice (shown, saved).

#include <cstddef>
#include <string>
#include <string_view>

#include "SysUtils.h"

// A text encoding for saving: the system's ANSI code page (single-byte, no
// byte-order mark) or UTF-8 (with its byte-order mark).
enum class TEncoding { ANSI, UTF8 };

class TStringList {
 public:
  void Add(std::u16string_view line);
  void Clear();
  size_t Count() const { return fCount; }
  // Every line followed by CR LF, the last one too; empty for no lines.
  const UnicodeString& Text() const { return fText; }

  // Writes Text() in the encoding to fileName (relative names resolve
  // against the current directory). The file is replaced only once the whole
  // text is written: the text goes to a temporary file beside it that is
  // then renamed over it, so a failure never leaves a truncated file behind
  // and an earlier file stays as it was.
  // Raises EFCreateError "Cannot create file "%s". %s" (full path, system's
  // reason) when the file cannot be created or replaced, and EWriteError
  // "Stream write error" when writing fails (a full disk).
  void SaveToFile(const std::string& fileName, TEncoding encoding) const;

 private:
  UnicodeString fText;
  size_t fCount = 0;
};
