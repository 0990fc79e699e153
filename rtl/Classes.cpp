#include "Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "CodePage.h"

namespace {
constexpr size_t kBlockBytes = 4 << 20;
}

void TStringList::Add(std::u16string_view line) {
  // Room for the longest UTF-8 form, so a block is never reallocated.
  const size_t most = 3 * line.size() + 2;
  if (fBlocks.empty() || fBlocks.back().size() + most > fBlocks.back().capacity()) {
    fBlocks.emplace_back();
    fBlocks.back().reserve(std::max(kBlockBytes, most));
  }
  AppendUtf16AsUtf8(fBlocks.back(), line);
  fBlocks.back() += "\r\n";
  fUnits += line.size() + 2;
  ++fCount;
}

void TStringList::Clear() {
  fBlocks.clear();
  fCount = 0;
  fUnits = 0;
}

UnicodeString TStringList::Text() const {
  UnicodeString text;
  text.reserve(fUnits);
  for (const std::string& block : fBlocks) AppendUtf8AsUtf16(text, block);
  return text;
}

namespace {

std::string FullPath(const std::string& fileName) {
  if (!fileName.empty() && fileName[0] == '/') return fileName;
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return fileName;  // no current directory to name
    buf.resize(buf.size() * 2);
  }
  std::string dir(buf.data());
  return dir == "/" ? dir + fileName : dir + "/" + fileName;
}

[[noreturn]] void RaiseCreateError(const std::string& fullPath, int err) {
  throw EFCreateError(u"Cannot create file \"" + Utf8ToUtf16(fullPath) + u"\". " + Utf8ToUtf16(std::strerror(err)));
}

// Owns the temporary file until it has been renamed into place.
class TTempFile {
 public:
  // mode: the mode the finished file gets.
  TTempFile(const std::string& target, const std::string& fullPath, mode_t mode) {
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    fPath = dir + "." + base + ".XXXXXX";
    fFd = mkstemp(fPath.data());
    if (fFd < 0) RaiseCreateError(fullPath, errno);
    fchmod(fFd, mode);
  }
  ~TTempFile() {
    if (fFd >= 0) close(fFd);
    if (!fPath.empty()) unlink(fPath.c_str());
  }
  void Write(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fFd, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw EWriteError(u"Stream write error");
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
  }
  void Commit(const std::string& target, const std::string& fullPath) {
    if (fsync(fFd) != 0 || close(std::exchange(fFd, -1)) != 0) throw EWriteError(u"Stream write error");
    if (rename(fPath.c_str(), target.c_str()) != 0) RaiseCreateError(fullPath, errno);
    fPath.clear();
  }

 private:
  std::string fPath;
  int fFd = -1;
};

}  // namespace

void TStringList::SaveToFile(const std::string& fileName, TEncoding encoding) const {
  const std::string fullPath = FullPath(fileName);
  // A file replaced keeps its mode; a new one is an ordinary file (mkstemp
  // alone would make it private).
  struct stat st {};
  const bool exists = stat(fileName.c_str(), &st) == 0;
  // A directory of that name cannot be replaced; say so before writing.
  if (exists && S_ISDIR(st.st_mode)) RaiseCreateError(fullPath, EISDIR);
  mode_t mode = st.st_mode & 07777;
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  TTempFile file(fileName, fullPath, mode);
  if (encoding == TEncoding::UTF8) {
    static constexpr char kBom[] = "\xEF\xBB\xBF";
    file.Write(kBom, 3);
  }
  // One pair of buffers for all blocks: fresh memory is costly to touch.
  UnicodeString wide;
  std::string bytes;
  for (const std::string& block : fBlocks) {
    if (encoding == TEncoding::UTF8) {
      file.Write(block.data(), block.size());
    } else {
      wide.clear();
      AppendUtf8AsUtf16(wide, block);
      UnicodeToAnsiInto(wide, bytes);
      file.Write(bytes.data(), bytes.size());
    }
  }
  file.Commit(fileName, fullPath);
}
