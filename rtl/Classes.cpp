#include "Classes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "CodePage.h"
#include "FileReplace.h"

namespace {

constexpr uint64_t kInMemory = uint64_t{1} << 63;
constexpr uint64_t kPatched = uint64_t{1} << 62;
// A line in the prepared file: offset below 1 TiB, length below 4 MiB;
// anything larger stays in memory.
constexpr int kOffsetBits = 40;
constexpr uint64_t kOffsetMask = (uint64_t{1} << kOffsetBits) - 1;
constexpr uint64_t kMaxFileLine = (uint64_t{1} << (62 - kOffsetBits)) - 1;

// Memory blocks start small, for the lists of a few lines, and grow to this.
constexpr size_t kFirstBlockBytes = size_t{64} << 10;
constexpr size_t kBlockBytes = size_t{4} << 20;
// The prepared bytes go to the file in pieces of about this size.
constexpr size_t kFlushBytes = size_t{1} << 20;

// Room for one more entry, taken before anything changes, so that a failure
// leaves the list as it was; growing by doubling, as push_back would.
template <class T>
void RoomForOneMore(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve(std::max<size_t>(16, 2 * v.size()));
}

}  // namespace

// The unnamed file being prepared and what has not reached it yet.
struct TStringList::TPrepared {
  std::string FileName;
  std::unique_ptr<TFileReplacer> File;  // until it is put in place
  int ReadFd = -1;                      // the same file, for reading lines back
  // Bytes not yet written; they start at this offset of the file.
  std::string Buffer;
  uint64_t BufferStart = 0;
  // Why writing failed; the buffer then stays, and new lines go to memory.
  std::optional<TFileWriteFailure> Failure;
  // Saved (or given up): new lines go to memory.
  bool Closed = false;

  bool TakesLines() const { return !Failure && !Closed; }
  ~TPrepared() {
    if (ReadFd >= 0) ::close(ReadFd);
  }
};

TStringList::TStringList() = default;
TStringList::~TStringList() = default;

char* TStringList::TakeMemory(size_t most, uint64_t& position) {
  // A position keeps the offset in 32 bits.
  if (fBlocks.empty() || fBlocks.back().Capacity - fBlocks.back().Used < most ||
      fBlocks.back().Used > 0xFFFFFFFFu) {
    const size_t grown = fBlocks.empty() ? kFirstBlockBytes : std::min(kBlockBytes, 2 * fBlocks.back().Capacity);
    TMemoryBlock block;
    block.Capacity = std::max(grown, most);
    // Full-size blocks as huge pages, as the fetched table's: fewer page faults.
    block.Data.reset(block.Capacity >= kLargePage ? AllocateLargePageBlock(block.Capacity) : AllocateBlock(block.Capacity));
    RoomForOneMore(fBlocks);
    fBlocks.push_back(std::move(block));
  }
  position = static_cast<uint64_t>(fBlocks.size() - 1) << 32 | fBlocks.back().Used;
  return fBlocks.back().Data.get() + fBlocks.back().Used;
}

// A line in memory: its length in bytes (eight, as the machine keeps them),
// then the line in UTF-8.
void TStringList::AddToMemory(std::u16string_view line) {
  // Room for the longest UTF-8 form, so a block is never reallocated.
  uint64_t position = 0;
  char* const head = TakeMemory(sizeof(uint64_t) + 3 * line.size(), position);
  char* const start = head + sizeof(uint64_t);
  RoomForOneMore(fMemoryStart);
  // Nothing fails from here on.
  fMemoryStart.push_back(position);
  fLines.push_back(kInMemory | (fMemoryStart.size() - 1));
  // UTF-8 straight into the block: a unit takes at most three bytes.
  char* o = start;
  const char16_t* p = line.data();
  const char16_t* const end = p + line.size();
  while (p < end) {
    const char32_t c = *p++;
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
      *o++ = static_cast<char>(0xF0 | (cp >> 18));
      *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // A lone surrogate has no UTF-8 form: U+FFFD stands for it.
      const char32_t u = c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c;
      *o++ = static_cast<char>(0xE0 | (u >> 12));
      *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  const uint64_t length = static_cast<uint64_t>(o - start);
  std::memcpy(head, &length, sizeof length);
  fBlocks.back().Used += static_cast<size_t>(o - head);
}

namespace {

char* PutVarint(char* o, uint64_t v) {
  while (v >= 0x80) {
    *o++ = static_cast<char>(0x80 | (v & 0x7F));
    v >>= 7;
  }
  *o++ = static_cast<char>(v);
  return o;
}

uint64_t GetVarint(const char*& p) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(*p++);
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
}

}  // namespace

// A patch: the characters of a line that its bytes in the file cannot give
// back, as runs: the number of runs, then for each the bytes before it that
// decode as they are, the number of its UTF-16 units, and the units (two
// bytes each, low byte first). A run's units stand for as many bytes as they
// make characters (a surrogate pair is one).
void TStringList::AddPatch(std::u16string_view line, size_t lineStart) {
  // Each miss is a run of bytes that follow each other, and no two runs
  // touch (AppendUnicodeAsAnsi joins them).
  const std::vector<TAnsiMiss>& runs = fMisses;
  size_t units = 0;
  for (const TAnsiMiss& run : runs) units += run.Units;
  uint64_t position = 0;
  char* const start = TakeMemory(10 + runs.size() * 20 + 2 * units, position);
  RoomForOneMore(fPatchedLines);
  RoomForOneMore(fPatchStart);
  // Nothing fails from here on.
  char* o = PutVarint(start, runs.size());
  size_t byte = lineStart;
  for (const TAnsiMiss& run : runs) {
    o = PutVarint(o, run.Byte - byte);
    o = PutVarint(o, run.Units);
    for (const char16_t c : line.substr(run.Unit, run.Units)) {
      *o++ = static_cast<char>(c & 0xFF);
      *o++ = static_cast<char>(c >> 8);
    }
    byte = run.Byte + run.Bytes;
  }
  fBlocks.back().Used += static_cast<size_t>(o - start);
  fPatchedLines.push_back(fLines.size());
  fPatchStart.push_back(position);
}

void TStringList::Add(std::u16string_view line) {
  RoomForOneMore(fLines);
  if (fPrepared && fPrepared->TakesLines()) {
    TPrepared& prepared = *fPrepared;
    const size_t before = prepared.Buffer.size();
    const uint64_t offset = prepared.BufferStart + before;
    try {
      prepared.Buffer.reserve(before + line.size() + 2);
      fMisses.clear();
      const bool exact = AppendUnicodeAsAnsi(line, prepared.Buffer, &fMisses);
      prepared.Buffer += "\r\n";
      const uint64_t bytes = prepared.Buffer.size() - 2 - before;
      if (bytes > kMaxFileLine || offset > kOffsetMask) {
        AddToMemory(line);
      } else {
        uint64_t entry = offset | bytes << kOffsetBits;
        if (!exact) {
          AddPatch(line, before);
          entry |= kPatched;
        }
        fLines.push_back(entry);
      }
    } catch (...) {
      prepared.Buffer.resize(before);
      throw;
    }
    if (prepared.Buffer.size() >= kFlushBytes) FlushPrepared();
  } else {
    AddToMemory(line);
  }
  fUnits += line.size() + 2;
  fMaxLine = std::max(fMaxLine, line.size());
}

void TStringList::FlushPrepared() const {
  TPrepared& prepared = *fPrepared;
  if (prepared.Failure || prepared.Buffer.empty()) return;
  try {
    prepared.File->Write(prepared.Buffer);
  } catch (const TFileWriteFailure& e) {
    // The lines in the buffer are read from it from now on.
    prepared.Failure = e;
    return;
  }
  // Let the disk take the bytes now rather than all at once when the file
  // is put in place.
  ::sync_file_range(prepared.File->Descriptor(), static_cast<off_t>(prepared.BufferStart),
                    static_cast<off_t>(prepared.Buffer.size()), SYNC_FILE_RANGE_WRITE);
  prepared.BufferStart += prepared.Buffer.size();
  prepared.Buffer.clear();
}

void TStringList::PrepareFile(const std::string& fileName) {
  if (!fLines.empty() || fPrepared) return;
  auto prepared = std::make_unique<TPrepared>();
  prepared->FileName = fileName;
  try {
    // A new report is an ordinary file: the umask decides who may read it.
    // A named temporary could be seen, and in place the user's file would
    // change before it is saved: the lines stay in memory instead.
    prepared->File = std::make_unique<TFileReplacer>(fileName, 0666, false, true);
  } catch (const TFileWriteFailure&) {
    return;  // SaveToFile will meet the same and say so
  }
  prepared->ReadFd = ::fcntl(prepared->File->Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (prepared->ReadFd < 0) return;
  prepared->Buffer.reserve(kFlushBytes + kFlushBytes / 4);
  fPrepared = std::move(prepared);
}

void TStringList::ReadFileBytes(uint64_t offset, size_t length, std::string& out) const {
  const TPrepared& prepared = *fPrepared;
  if (offset >= prepared.BufferStart) {
    out.assign(prepared.Buffer, offset - prepared.BufferStart, length);
    return;
  }
  out.resize(length);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(prepared.ReadFd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EReadError(u"Stream read error");
    done += static_cast<size_t>(n);
  }
}

void TStringList::ReadFileLine(size_t index, UnicodeString& out) const {
  const uint64_t line = fLines[index];
  std::string bytes;
  ReadFileBytes(line & kOffsetMask, static_cast<size_t>((line & ~(kInMemory | kPatched)) >> kOffsetBits), bytes);
  if (!(line & kPatched)) {
    AppendAnsiAsUnicode(bytes, out);
    return;
  }
  const auto found = std::lower_bound(fPatchedLines.begin(), fPatchedLines.end(), index);
  const uint64_t patch = fPatchStart[static_cast<size_t>(found - fPatchedLines.begin())];
  const char* p = fBlocks[patch >> 32].Data.get() + (patch & 0xFFFFFFFFu);
  const std::string_view text(bytes);
  size_t byte = 0;
  for (uint64_t runs = GetVarint(p); runs > 0; --runs) {
    const size_t skip = static_cast<size_t>(GetVarint(p));
    AppendAnsiAsUnicode(text.substr(byte, skip), out);
    byte += skip;
    const size_t units = static_cast<size_t>(GetVarint(p));
    for (size_t u = 0; u < units; ++u, p += 2) {
      const auto c = static_cast<char16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
      // A surrogate pair took one byte, as one character.
      const bool pairTail = c >= 0xDC00 && c <= 0xDFFF && u > 0 && out.back() >= 0xD800 && out.back() <= 0xDBFF;
      out.push_back(c);
      byte += pairTail ? 0 : 1;
    }
  }
  AppendAnsiAsUnicode(text.substr(byte), out);
}

void TStringList::GetLine(size_t index, UnicodeString& out) const {
  out.clear();
  if (index >= fLines.size())
    throw EStringListError(u"List index out of bounds (" + IntToStr(static_cast<int64_t>(index)) + u")");
  const uint64_t line = fLines[index];
  if (!(line & kInMemory)) {
    ReadFileLine(index, out);
    return;
  }
  const uint64_t position = fMemoryStart[static_cast<size_t>(line & ~kInMemory)];
  const char* head = fBlocks[position >> 32].Data.get() + (position & 0xFFFFFFFFu);
  uint64_t length = 0;
  std::memcpy(&length, head, sizeof length);
  AppendUtf8AsUtf16(out, std::string_view(head + sizeof length, static_cast<size_t>(length)));
}

UnicodeString TStringList::Line(size_t index) const {
  UnicodeString out;
  GetLine(index, out);
  return out;
}

void TStringList::Clear() {
  fLines.clear();
  fBlocks.clear();
  fMemoryStart.clear();
  fPatchedLines.clear();
  fPatchStart.clear();
  fPrepared.reset();  // an unnamed file goes with it
  fUnits = 0;
  fMaxLine = 0;
}

UnicodeString TStringList::Text() const {
  UnicodeString text;
  text.reserve(fUnits);
  UnicodeString line;
  for (size_t i = 0; i < fLines.size(); ++i) {
    GetLine(i, line);
    text += line;
    text += u"\r\n";
  }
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
  if (fPrepared && !fPrepared->Closed && encoding == TEncoding::ANSI && fileName == fPrepared->FileName) {
    TPrepared& prepared = *fPrepared;
    prepared.Closed = true;
    Raising(fileName, [&] {
      FlushPrepared();
      if (prepared.Failure) throw *prepared.Failure;
      prepared.File->Commit();
    });
    return;
  }
  Raising(fileName, [&] {
    TFileReplacer file(fileName, 0666, false);
    std::string bytes;
    if (encoding == TEncoding::UTF8) bytes = "\xEF\xBB\xBF";
    UnicodeString line;
    for (size_t i = 0; i < fLines.size(); ++i) {
      GetLine(i, line);
      if (encoding == TEncoding::UTF8) AppendUtf16AsUtf8(bytes, line);
      else AppendUnicodeAsAnsi(line, bytes);
      bytes += "\r\n";
      if (bytes.size() >= kFlushBytes) {
        file.Write(bytes);
        bytes.clear();
      }
    }
    file.Write(bytes);
    file.Commit();
  });
}
