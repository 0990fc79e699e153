#pragma once
// Writing a file of the user's so that none of its bytes is lost: the one
// way the settings file and the report file reach the disk.
//
// - Anything but a regular file (a named pipe, a device, a directory, or a
//   link to one) is refused without blocking and left as it is.
// - Before an existing file is replaced, the file itself is asked whether
//   the user may write it (opened for writing, not truncated): a rename
//   would go around its mode and its owner. For root the system allows it.
//   It is asked when the writing starts and again just before the new
//   content takes its place.
// - The new content goes into an unnamed file in the same directory, is
//   flushed to the disk, and gets a name only for the instant before that
//   name is renamed over the old file. A crash or a kill at any moment
//   leaves the old file or the new one, and nothing beside it. Where the
//   file system has no unnamed files, a named temporary (TemporaryPrefix)
//   takes its place; it is removed on every failure, and only a kill while
//   it is being written can leave it behind.
// - A replaced file keeps its owner, group and mode. Where the new file
//   cannot get the same owner, or the directory may not be written but the
//   file may, the content goes into the existing file in place (written
//   from its start, cut to the new length, flushed), as the platform does.
// - A symbolic link is followed and the file it names is written; the link
//   stays.

#include <sys/types.h>

#include <exception>
#include <functional>
#include <string>
#include <string_view>

// Why a file could not be written. Stage Create: it could not be opened,
// created or put in place (Reason is the system's description of the error,
// or "Not a regular file"); nothing of the old file changed. Stage Write:
// writing the content or flushing it to the disk failed (a full disk).
class TFileWriteFailure : public std::exception {
 public:
  enum TStage { Create, Write };
  TFileWriteFailure(TStage stage, std::string reason) : fStage(stage), fReason(std::move(reason)) {}
  TStage Stage() const noexcept { return fStage; }
  const std::string& Reason() const noexcept { return fReason; }
  const char* what() const noexcept override { return fReason.c_str(); }

 private:
  TStage fStage;
  std::string fReason;
};

// The new content of one file, written in pieces, then put in place.
// Failures raise TFileWriteFailure. Dropped without Commit, the old file
// stays as it was (in place: the content written so far replaces it).
class TFileReplacer {
 public:
  // path: the file to write; a relative path names one in the current
  // directory. newFileMode: the mode of a file that does not exist yet,
  // reduced by the user's umask unless exactMode is set. unnamedOnly: where
  // the content cannot go into an unnamed file (it would take a named
  // temporary, or the existing file itself), raise TFileWriteFailure (stage
  // Create) instead, having touched nothing.
  TFileReplacer(const std::string& path, mode_t newFileMode, bool exactMode, bool unnamedOnly = false);
  ~TFileReplacer();
  TFileReplacer(const TFileReplacer&) = delete;
  TFileReplacer& operator=(const TFileReplacer&) = delete;

  void Write(std::string_view bytes);
  void Commit();

  // True when the content goes into the existing file itself.
  bool InPlace() const noexcept { return fInPlace; }
  // Where the content goes, open for reading too unless InPlace(); -1 after
  // Commit.
  int Descriptor() const noexcept { return fFd; }

 private:
  void OpenTemporary(const struct stat* existing, mode_t newFileMode, bool exactMode, bool unnamedOnly);
  void NameTemporary();
  void DropTemporary() noexcept;

  std::string fName;  // the file's name in its directory
  int fDir = -1;      // the file's directory (O_PATH)
  int fFd = -1;       // where the content goes
  int fExisting = -1; // the existing file, opened for writing, while it may be needed
  std::string fTemporaryName;  // a named temporary in the directory, while there is one
  bool fInPlace = false;
  bool fCommitted = false;
  off_t fWritten = 0;
};

// Raises TFileWriteFailure (stage Create) unless path names an existing
// regular file that the user may write. Nothing is changed.
void CheckFileWritable(const std::string& path);

// The names of named temporaries begin with this; no other program's do.
inline constexpr std::string_view TemporaryPrefix = ".tramovix-new.";

// Seams for the tests: act as on a file system without unnamed files, and
// a call made once the new content is written and flushed, before it gets
// its name.
struct TFileReplaceTestSeams {
  bool NoUnnamedFiles = false;
  std::function<void()> BeforeNaming;
};
void SetFileReplaceTestSeams(TFileReplaceTestSeams seams);
