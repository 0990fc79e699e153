#include "FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

namespace {

TFileReplaceTestSeams& Seams() {
  static TFileReplaceTestSeams seams;
  return seams;
}

constexpr const char* kNotRegular = "Not a regular file";

[[noreturn]] void Fail(TFileWriteFailure::TStage stage, int err) {
  throw TFileWriteFailure(stage, std::strerror(err));
}

[[noreturn]] void FailNotRegular() { throw TFileWriteFailure(TFileWriteFailure::Create, kNotRegular); }

void CloseFd(int& fd) noexcept {
  if (fd >= 0) ::close(std::exchange(fd, -1));
}

// The file a link names, so that it is replaced and the link stays.
std::string FollowLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) Fail(TFileWriteFailure::Create, errno);
  std::string resolved(real);
  std::free(real);
  return resolved;
}

// The existing file at path opened for writing without changing it, -1
// when there is none. Anything but a regular file is refused before it is
// opened (opening a pipe or a device may block or act), and once more on
// the open descriptor in case it was swapped in between.
int OpenExistingAt(int dir, const std::string& path, struct stat& st) {
  if (::fstatat(dir, path.c_str(), &st, 0) != 0) {
    if (errno == ENOENT) return -1;
    Fail(TFileWriteFailure::Create, errno);
  }
  if (S_ISDIR(st.st_mode)) Fail(TFileWriteFailure::Create, EISDIR);
  if (!S_ISREG(st.st_mode)) FailNotRegular();
  const int fd = ::openat(dir, path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) Fail(TFileWriteFailure::Create, errno);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    FailNotRegular();
  }
  return fd;
}

int OpenExisting(const std::string& path, struct stat& st) { return OpenExistingAt(AT_FDCWD, path, st); }

std::string RandomName() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::string name(TemporaryPrefix);
  for (int i = 0; i < 12; ++i) name += kChars[device() % (sizeof kChars - 1)];
  return name;
}

// Unnamed files get their name through /proc/self/fd; without /proc they
// cannot be named, so the named temporary is taken from the start.
bool UnnamedFilesUsable() { return !Seams().NoUnnamedFiles && ::access("/proc/self/fd", X_OK) == 0; }


}  // namespace

void SetFileReplaceTestSeams(TFileReplaceTestSeams seams) { Seams() = std::move(seams); }

void CheckFileWritable(const std::string& path) {
  struct stat st {};
  int fd = OpenExisting(path, st);
  if (fd < 0) Fail(TFileWriteFailure::Create, ENOENT);
  CloseFd(fd);
}

TFileReplacer::TFileReplacer(const std::string& path, mode_t newFileMode, bool exactMode, bool unnamedOnly) {
  const std::string target = FollowLink(path);
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  fName = slash == std::string::npos ? target : target.substr(slash + 1);

  struct stat existing {};
  fExisting = OpenExisting(target, existing);
  try {
    fDir = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fDir < 0) Fail(TFileWriteFailure::Create, errno);
    // A directory that was removed (the current one, say) takes no new
    // files; an unnamed one would be refused with a misleading reason.
    struct stat dirStat {};
    if (::fstat(fDir, &dirStat) == 0 && dirStat.st_nlink == 0) Fail(TFileWriteFailure::Create, ENOENT);
    OpenTemporary(fExisting >= 0 ? &existing : nullptr, newFileMode, exactMode, unnamedOnly);
    if (fInPlace && unnamedOnly) Fail(TFileWriteFailure::Create, EOPNOTSUPP);
  } catch (...) {
    CloseFd(fExisting);
    CloseFd(fDir);
    throw;
  }
  if (fInPlace)
    fFd = std::exchange(fExisting, -1);
  else
    CloseFd(fExisting);
}

void TFileReplacer::OpenTemporary(const struct stat* existing, mode_t newFileMode, bool exactMode,
                                  bool unnamedOnly) {
  // An existing file's owner and mode are given to the new one below; until
  // then it is the user's alone.
  const mode_t createMode = existing ? S_IRUSR | S_IWUSR : newFileMode;
  int err = 0;
  bool named = !UnnamedFilesUsable();
  if (!named) {
    // Readable too, so that what was written can be read back before the
    // file is put in place.
    fFd = ::openat(fDir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, createMode);
    if (fFd < 0) {
      err = errno;
      // File systems without unnamed files answer with one of these.
      named = err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
    }
  }
  if (named && unnamedOnly) Fail(TFileWriteFailure::Create, EOPNOTSUPP);
  if (named) {
    err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      std::string name = RandomName();
      fFd = ::openat(fDir, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, createMode);
      err = fFd < 0 ? errno : 0;
      if (fFd >= 0) fTemporaryName = std::move(name);
    }
  }
  if (fFd < 0) {
    // A directory the user may not write, holding a file the user may.
    if (existing && (err == EACCES || err == EPERM)) {
      fInPlace = true;
      return;
    }
    Fail(TFileWriteFailure::Create, err);
  }

  if (existing) {
    struct stat own {};
    if (::fstat(fFd, &own) != 0) {
      err = errno;
      DropTemporary();
      Fail(TFileWriteFailure::Create, err);
    }
    if ((own.st_uid != existing->st_uid || own.st_gid != existing->st_gid) &&
        ::fchown(fFd, existing->st_uid, existing->st_gid) != 0) {
      // Another user's file that this user may write: a new file could not
      // be theirs, so the existing one takes the content.
      DropTemporary();
      fInPlace = true;
      return;
    }
    // After the owner: a change of owner clears the set-user-ID bits.
    if (::fchmod(fFd, existing->st_mode & 07777) != 0) {
      err = errno;
      DropTemporary();
      Fail(TFileWriteFailure::Create, err);
    }
  } else if (exactMode && ::fchmod(fFd, newFileMode) != 0) {
    err = errno;
    DropTemporary();
    Fail(TFileWriteFailure::Create, err);
  }
}

void TFileReplacer::DropTemporary() noexcept {
  CloseFd(fFd);  // an unnamed file goes with its last descriptor
  if (!fTemporaryName.empty()) {
    ::unlinkat(fDir, fTemporaryName.c_str(), 0);
    fTemporaryName.clear();
  }
}

TFileReplacer::~TFileReplacer() {
  if (fInPlace) {
    // Half of the new content followed by the rest of the old would be
    // neither; what was written stands alone. Nothing written: untouched.
    if (!fCommitted && fWritten > 0) (void)!::ftruncate(fFd, fWritten);
    CloseFd(fFd);
  } else {
    DropTemporary();
  }
  CloseFd(fDir);
}

void TFileReplacer::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fFd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(TFileWriteFailure::Write, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    fWritten += n;
  }
}

void TFileReplacer::Commit() {
  if (fInPlace) {
    if (::ftruncate(fFd, fWritten) != 0 || ::fsync(fFd) != 0) Fail(TFileWriteFailure::Write, errno);
    fCommitted = true;
    return;
  }
  if (::fsync(fFd) != 0) Fail(TFileWriteFailure::Write, errno);
  // The content may have been long in the making (a report shown first):
  // the file is asked again whether the user may still write it.
  {
    struct stat now {};
    int existing = -1;
    try {
      existing = OpenExistingAt(fDir, fName, now);
    } catch (const TFileWriteFailure&) {
      DropTemporary();
      throw;
    }
    CloseFd(existing);
  }
  if (Seams().BeforeNaming) Seams().BeforeNaming();
  if (fTemporaryName.empty()) NameTemporary();
  if (::renameat(fDir, fTemporaryName.c_str(), fDir, fName.c_str()) != 0) {
    const int err = errno;
    DropTemporary();
    Fail(TFileWriteFailure::Create, err);
  }
  fTemporaryName.clear();
  fCommitted = true;
  CloseFd(fFd);
  // The rename itself reaches the disk; the new content is whole either way.
  const int dir = ::openat(fDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void TFileReplacer::NameTemporary() {
  const std::string self = "/proc/self/fd/" + std::to_string(fFd);
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    std::string name = RandomName();
    if (::linkat(AT_FDCWD, self.c_str(), fDir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      fTemporaryName = std::move(name);
      return;
    }
    err = errno;
  }
  DropTemporary();
  Fail(TFileWriteFailure::Create, err);
}
