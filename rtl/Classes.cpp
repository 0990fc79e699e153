#include "Classes.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <vector>

#include "CodePage.h"
#include "FileReplace.h"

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
  fLineStart.push_back(static_cast<uint64_t>(fBlocks.size() - 1) << 32 | fBlocks.back().size());
  AppendUtf16AsUtf8(fBlocks.back(), line);
  fBlocks.back() += "\r\n";
  fUnits += line.size() + 2;
  fMaxLine = std::max(fMaxLine, line.size());
  ++fCount;
}

void TStringList::GetLine(size_t index, UnicodeString& out) const {
  out.clear();
  if (index >= fCount) throw EStringListError(u"List index out of bounds (" + IntToStr(static_cast<int64_t>(index)) + u")");
  const std::string& block = fBlocks[fLineStart[index] >> 32];
  const size_t start = fLineStart[index] & 0xFFFFFFFFu;
  // A value may hold CR LF itself: a line ends where the next one starts.
  const bool nextHere = index + 1 < fCount && (fLineStart[index + 1] >> 32) == (fLineStart[index] >> 32);
  const size_t end = (nextHere ? fLineStart[index + 1] & 0xFFFFFFFFu : block.size()) - 2;
  AppendUtf8AsUtf16(out, std::string_view(block).substr(start, end - start));
}

UnicodeString TStringList::Line(size_t index) const {
  UnicodeString out;
  GetLine(index, out);
  return out;
}

void TStringList::Clear() {
  fBlocks.clear();
  fLineStart.clear();
  fCount = 0;
  fMaxLine = 0;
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

// What the platform raises for a file it cannot create or write.
template <typename Body>
void Raising(const std::string& fileName, Body body) {
  try {
    body();
  } catch (const TFileWriteFailure& e) {
    if (e.Stage() == TFileWriteFailure::Write) throw EWriteError(u"Stream write error");
    throw EFCreateError(u"Cannot create file \"" + Utf8ToUtf16(FullPath(fileName)) + u"\". " + Utf8ToUtf16(e.Reason()));
  }
}

}  // namespace

void TStringList::SaveToFile(const std::string& fileName, TEncoding encoding) const {
  Raising(fileName, [&] {
    // A new report is an ordinary file: the umask decides who may read it.
    TFileReplacer file(fileName, 0666, false);
    if (encoding == TEncoding::UTF8) file.Write("\xEF\xBB\xBF");
    // One pair of buffers for all blocks: fresh memory is costly to touch.
    UnicodeString wide;
    std::string bytes;
    for (const std::string& block : fBlocks) {
      if (encoding == TEncoding::UTF8) {
        file.Write(block);
      } else {
        wide.clear();
        AppendUtf8AsUtf16(wide, block);
        UnicodeToAnsiInto(wide, bytes);
        file.Write(bytes);
      }
    }
    file.Commit();
  });
}
