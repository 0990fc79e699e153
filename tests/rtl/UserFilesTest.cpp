// The two files the program writes for its user, the settings file and the
// report, against what can stand in their place: pipes, devices, files the
// user may not write or does not own, directories the user may not write,
// a kill in the middle of writing, and a full disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CannotRun.h"
#include "Classes.h"
#include "ExceptionMessage.h"
#include "FileReplace.h"
#include "IniFiles.h"
#include "UserFileSupport.h"

namespace {

using namespace userfiles;

// One of the two files, as its class writes it.
struct TKind {
  const char* Name;
  const char* FileName;
  std::string Old;  // an earlier file
  // Writes new content of about size bytes, raising as the class does.
  std::function<void(const std::string& path, size_t size)> Save;
  // Writes what the earlier file already holds.
  std::function<void(const std::string& path)> SaveOld;
  // What Save leaves in the file.
  std::function<std::string(size_t size)> New;
  // The message when the file cannot be created or replaced.
  std::function<std::u16string(const std::string& path, const std::string& reason)> Refused;
  // The message when writing the content fails.
  std::function<std::u16string(const std::string& path)> WriteFailed;
  // The mode of a new file under a umask.
  std::function<mode_t(mode_t umask)> NewMode;
};

void PrintTo(const TKind& k, std::ostream* os) { *os << k.Name; }

std::string ReportLines(size_t size) {
  std::string text;
  for (size_t i = 0; i < std::max<size_t>(1, size / 100); ++i) text += std::string(98, 'r') + "\r\n";
  return text;
}

const TKind kSettings{
    "Settings",
    "TRAMOVIX.ini",
    "[Database]\r\nConnectionString=old\r\n",
    [](const std::string& path, size_t size) {
      TIniFile(U(path)).WriteString(u"Database", u"ConnectionString", UnicodeString(size, u'n'));
    },
    [](const std::string& path) { TIniFile(U(path)).WriteString(u"Database", u"ConnectionString", u"old"); },
    [](size_t size) { return "[Database]\r\nConnectionString=" + std::string(size, 'n') + "\r\n"; },
    [](const std::string& path, const std::string&) { return U("Unable to write to " + path); },
    [](const std::string& path) { return U("Unable to write to " + path); },
    // It may hold a password, whatever the umask.
    [](mode_t) -> mode_t { return 0600; },
};

const TKind kReport{
    "Report",
    "output.txt",
    "earlier report\r\n",
    [](const std::string& path, size_t size) {
      TStringList list;
      for (size_t i = 0; i < std::max<size_t>(1, size / 100); ++i) list.Add(UnicodeString(98, u'r'));
      list.SaveToFile(path, TEncoding::ANSI);
    },
    [](const std::string& path) {
      TStringList list;
      list.Add(u"earlier report");
      list.SaveToFile(path, TEncoding::ANSI);
    },
    ReportLines,
    [](const std::string& path, const std::string& reason) {
      return U("Cannot create file \"" + path + "\". " + reason);
    },
    [](const std::string&) { return UnicodeString(u"Stream write error"); },
    [](mode_t umask) -> mode_t { return 0666 & ~umask; },
};

// The report as the export writes it: its lines prepared in an unnamed file
// beside the output while they are added, and saved afterwards.
const TKind kPreparedReport = [] {
  TKind kind = kReport;
  kind.Name = "PreparedReport";
  kind.Save = [](const std::string& path, size_t size) {
    TStringList list;
    list.PrepareFile(path);
    for (size_t i = 0; i < std::max<size_t>(1, size / 100); ++i) list.Add(UnicodeString(98, u'r'));
    list.SaveToFile(path, TEncoding::ANSI);
  };
  kind.SaveOld = [](const std::string& path) {
    TStringList list;
    list.PrepareFile(path);
    list.Add(u"earlier report");
    list.SaveToFile(path, TEncoding::ANSI);
  };
  return kind;
}();

// The seams of the file-replacing code, set for one scope.
class TSeamsScope {
 public:
  explicit TSeamsScope(TFileReplaceTestSeams seams) { SetFileReplaceTestSeams(std::move(seams)); }
  ~TSeamsScope() { SetFileReplaceTestSeams({}); }
};

// A small file system that fills up, or a visible skip where none can be
// mounted (mounting needs root).
class TSmallDisk {
 public:
  TSmallDisk(const std::string& path, const char* options) : fPath(path) {
    ::mkdir(path.c_str(), 0755);
    fMounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
  }
  ~TSmallDisk() {
    if (fMounted) ::umount(fPath.c_str());
  }
  bool Mounted() const { return fMounted; }

 private:
  std::string fPath;
  bool fMounted = false;
};

class UserFile : public testing::TestWithParam<TKind> {
 protected:
  const TKind& Kind() const { return GetParam(); }
  std::string Target() const { return fDir / Kind().FileName; }
  TTempDir fDir;
};

TEST_P(UserFile, NotARegularFileIsRefusedWithoutBlockingAndLeftAsItWas) {
  const struct {
    const char* Name;
    std::function<void(const std::string& path)> Make;
    mode_t Type;
    const char* Reason;
  } cases[] = {
      {"named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }, S_IFIFO,
       "Not a regular file"},
      {"link to /dev/null", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); }, S_IFLNK,
       "Not a regular file"},
      {"link to /dev/zero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, S_IFLNK,
       "Not a regular file"},
      {"directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }, S_IFDIR, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Target();
    c.Make(path);
    // A hang fails the case (the child's alarm) instead of blocking the run.
    InChild([&] {
      if (std::string(Kind().Name) == kSettings.Name) {
        EXPECT_EQ(TIniFile(U(path)).ReadString(u"Database", u"ConnectionString", u"absent"), u"absent");
      }
      EXPECT_EQ(MessageOf([&] { Kind().Save(path, 100); }), Kind().Refused(path, c.Reason));
    }, std::nullopt, 10);
    EXPECT_EQ(StatOf(path).st_mode & S_IFMT, c.Type);
    EXPECT_EQ(Entries(fDir.Path()), std::vector<std::string>{Kind().FileName});
    std::system(("rm -rf '" + path + "'").c_str());
  }
}

TEST_P(UserFile, PermissionsOfTheFileAndItsDirectoryAreRespected) {
  const auto nobody = Nobody();
  if (const std::string reason = CannotActAsNobody(); !reason.empty()) TRAMOVIX_CANNOT_RUN(reason);
  const TUser root{0, 0};
  const struct {
    const char* Name;
    mode_t DirMode;
    std::optional<TUser> Owner;  // of the earlier file; none: there is none
    mode_t FileMode;
    const char* Refusal;  // the system's reason, or nullptr when the save succeeds
  } cases[] = {
      {"read-only file", 0755, *nobody, 0444, "Permission denied"},
      {"another user's file", 0755, root, 0644, "Permission denied"},
      {"another user's file the user may write", 0755, root, 0666, nullptr},
      {"directory not writable, file writable", 0555, *nobody, 0644, nullptr},
      {"directory not writable, no file", 0555, std::nullopt, 0, "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string path = dir / Kind().FileName;
    if (c.Owner) {
      WriteBytes(path, Kind().Old);
      ASSERT_EQ(::chown(path.c_str(), c.Owner->Uid, c.Owner->Gid), 0);
      ASSERT_EQ(::chmod(path.c_str(), c.FileMode), 0);
    }
    ASSERT_EQ(::chown(dir.Path().c_str(), nobody->Uid, nobody->Gid), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), c.DirMode), 0);
    const ino_t inode = c.Owner ? StatOf(path).st_ino : 0;

    InChild([&] {
      if (c.Refusal) {
        EXPECT_EQ(MessageOf([&] { Kind().Save(path, 100); }), Kind().Refused(path, c.Refusal));
        // Nothing to change does not hide that the file may not be written.
        if (c.Owner) {
          EXPECT_EQ(MessageOf([&] { Kind().SaveOld(path); }), Kind().Refused(path, c.Refusal));
        }
      } else {
        EXPECT_EQ(MessageOf([&] { Kind().Save(path, 100); }), u"<no exception>");
      }
    }, *nobody);

    if (!c.Owner) {
      EXPECT_TRUE(Entries(dir.Path()).empty());
      continue;
    }
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{Kind().FileName});
    EXPECT_EQ(ReadBytes(path), c.Refusal ? Kind().Old : Kind().New(100));
    // Written where it was, or not at all: owner, mode and the file itself stay.
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(after.st_uid, c.Owner->Uid);
    EXPECT_EQ(after.st_gid, c.Owner->Gid);
    EXPECT_EQ(after.st_mode & 07777, c.FileMode);
  }
}

TEST_P(UserFile, ReplacedFileKeepsOwnerGroupAndModeAndALinkStays) {
  const auto nobody = Nobody();
  if (const std::string reason = CannotActAsNobody(); !reason.empty()) TRAMOVIX_CANNOT_RUN(reason);
  const std::string real = fDir / "real";
  WriteBytes(real, Kind().Old);
  ASSERT_EQ(::chown(real.c_str(), nobody->Uid, nobody->Gid), 0);
  ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
  ASSERT_EQ(::symlink("real", Target().c_str()), 0);
  const ino_t inode = StatOf(real).st_ino;

  Kind().Save(Target(), 100);

  EXPECT_TRUE(S_ISLNK(StatOf(Target()).st_mode));
  EXPECT_EQ(ReadBytes(real), Kind().New(100));
  const struct stat after = StatOf(real);
  EXPECT_NE(after.st_ino, inode) << "replaced, not written in place";
  EXPECT_EQ(after.st_uid, nobody->Uid);
  EXPECT_EQ(after.st_gid, nobody->Gid);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(Entries(fDir.Path()), (std::vector<std::string>{Kind().FileName, "real"}));
}

TEST_P(UserFile, NewFileGetsItsMode) {
  for (const mode_t mask : {mode_t{027}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    TUmaskScope umask(mask);
    Kind().Save(Target(), 100);
    EXPECT_EQ(StatOf(Target()).st_mode & 07777, Kind().NewMode(mask));
    EXPECT_EQ(ReadBytes(Target()), Kind().New(100));
    ::unlink(Target().c_str());
  }
}

// Where the file system has unnamed files, and where it has not (the seam).
const struct {
  const char* Name;
  bool NoUnnamedFiles;
} kTemporaries[] = {{"unnamed temporary", false}, {"named temporary", true}};

TEST_P(UserFile, KilledWhileWritingLeavesTheOldFileOrTheNewOneAndNothingElse) {
  constexpr size_t kLarge = 4 << 20;
  for (const auto& t : kTemporaries) {
    SCOPED_TRACE(t.Name);
    TTempDir dir;
    const std::string path = dir / Kind().FileName;
    WriteBytes(path, Kind().Old);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Held once the content is written and flushed, before it has a name.
      SetFileReplaceTestSeams({t.NoUnnamedFiles, [&] {
                                 (void)!::write(ready[1], "w", 1);
                                 for (;;) ::pause();
                               }});
      ::alarm(60);
      Kind().Save(path, kLarge);
      ::_exit(3);
    }
    ::close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    const bool held = ::poll(&p, 1, 60000) == 1;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ASSERT_TRUE(held) << "the child never reached the point before naming";

    EXPECT_EQ(ReadBytes(path), Kind().Old);
    std::vector<std::string> left = Entries(dir.Path());
    std::erase(left, Kind().FileName);
    if (t.NoUnnamedFiles) {
      // The one path where a temporary can stay behind: a kill while a named
      // temporary is written, on a file system without unnamed files. Its
      // name says whose it is; nothing removes it at start, as another
      // instance may be writing it.
      ASSERT_EQ(left.size(), 1u);
      EXPECT_TRUE(left[0].starts_with(TemporaryPrefix)) << left[0];
      ::unlink((dir / left[0]).c_str());
    } else {
      EXPECT_TRUE(left.empty());
    }

    // Not killed, the same way puts the new file in place.
    TSeamsScope seams({t.NoUnnamedFiles, nullptr});
    Kind().Save(path, kLarge);
    EXPECT_EQ(ReadBytes(path), Kind().New(kLarge));
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{Kind().FileName});
  }
}

TEST_P(UserFile, FailureBeforeTheRenameRemovesTheTemporary) {
  for (const auto& t : kTemporaries) {
    SCOPED_TRACE(t.Name);
    const std::string path = Target();
    WriteBytes(path, Kind().Old);
    {
      TSeamsScope seams({t.NoUnnamedFiles, [] { throw std::runtime_error("stopped"); }});
      EXPECT_THROW(Kind().Save(path, 100), std::runtime_error);
    }
    EXPECT_EQ(ReadBytes(path), Kind().Old);
    EXPECT_EQ(Entries(fDir.Path()), std::vector<std::string>{Kind().FileName});

    // A directory takes the file's place before the rename: it cannot be
    // replaced, and the content written goes with its temporary.
    {
      TSeamsScope seams({t.NoUnnamedFiles, [&] {
                           ::unlink(path.c_str());
                           ::mkdir(path.c_str(), 0755);
                         }});
      EXPECT_EQ(MessageOf([&] { Kind().Save(path, 100); }), Kind().Refused(path, "Is a directory"));
    }
    EXPECT_EQ(Entries(fDir.Path()), std::vector<std::string>{Kind().FileName});
    ::rmdir(path.c_str());
  }
}

TEST_P(UserFile, FullDiskKeepsTheEarlierFileWhenReplacing) {
  TSmallDisk disk(fDir / "disk", "size=16k");
  if (!disk.Mounted()) TRAMOVIX_CANNOT_RUN("cannot mount a small tmpfs here (needs root); the full-disk case is not run");
  const std::string path = fDir / (std::string("disk/") + Kind().FileName);
  for (const auto& t : kTemporaries) {
    SCOPED_TRACE(t.Name);
    TSeamsScope seams({t.NoUnnamedFiles, nullptr});
    WriteBytes(path, Kind().Old);
    EXPECT_EQ(MessageOf([&] { Kind().Save(path, 64 << 10); }), Kind().WriteFailed(path));
    EXPECT_EQ(ReadBytes(path), Kind().Old);
    EXPECT_EQ(Entries(fDir / "disk"), std::vector<std::string>{Kind().FileName});
  }
}

TEST_P(UserFile, FullDiskInPlaceGivesTheWriteError) {
  const auto nobody = Nobody();
  if (const std::string reason = CannotActAsNobody(); !reason.empty()) TRAMOVIX_CANNOT_RUN(reason);
  // The disk's root is root's: 'nobody' may write the file but not beside it.
  TSmallDisk disk(fDir / "disk", "size=16k,mode=0755");
  if (!disk.Mounted()) TRAMOVIX_CANNOT_RUN("cannot mount a small tmpfs here; the full-disk case is not run");
  ASSERT_EQ(::chmod(fDir.Path().c_str(), 0755), 0);
  const std::string path = fDir / (std::string("disk/") + Kind().FileName);
  WriteBytes(path, Kind().Old);
  ASSERT_EQ(::chown(path.c_str(), nobody->Uid, nobody->Gid), 0);

  InChild([&] { EXPECT_EQ(MessageOf([&] { Kind().Save(path, 64 << 10); }), Kind().WriteFailed(path)); }, *nobody);

  // What was written before the disk filled up, and nothing of the old file
  // after it.
  const std::string left = ReadBytes(path);
  EXPECT_GT(left.size(), Kind().Old.size());
  EXPECT_TRUE(Kind().New(64 << 10).starts_with(left));
  EXPECT_EQ(Entries(fDir / "disk"), std::vector<std::string>{Kind().FileName});
}

// Prepared on a disk that fills up while the lines are added: every line
// still reads back as it was added, and saving gives the write error and
// leaves the earlier report as it was.
TEST(PreparedReport, FullDiskWhilePreparingKeepsEveryLineAndTheEarlierFile) {
  TTempDir dir;
  TSmallDisk disk(dir / "disk", "size=64k");
  if (!disk.Mounted()) TRAMOVIX_CANNOT_RUN("cannot mount a small tmpfs here (needs root); the full-disk case is not run");
  TLocaleScope western("de_DE.UTF-8");  // code page 1252
  const std::string path = dir / "disk/output.txt";
  WriteBytes(path, "earlier report\r\n");
  const UnicodeString lines[] = {u"Zeile " + UnicodeString(300, u'x'), u"Grüße €", u"日本 ł \U0001F600"};
  TStringList list;
  list.PrepareFile(path);
  constexpr size_t kRounds = 6000;  // about 2 MB, far beyond the disk
  for (size_t i = 0; i < kRounds; ++i)
    for (const UnicodeString& line : lines) list.Add(line);
  for (size_t i : {size_t{0}, size_t{1}, size_t{2}, 3 * kRounds / 2, 3 * kRounds - 1}) {
    EXPECT_EQ(list.Line(i), lines[i % 3]) << i;
  }
  EXPECT_EQ(MessageOf([&] { list.SaveToFile(path, TEncoding::ANSI); }), u"Stream write error");
  EXPECT_EQ(ReadBytes(path), "earlier report\r\n");
  EXPECT_EQ(Entries(dir / "disk"), std::vector<std::string>{"output.txt"});
  EXPECT_EQ(list.Line(3 * kRounds - 1), lines[2]);
}

// Prepared while the file was the user's to write, and made read-only
// before it is saved (while the report box is shown): it is not replaced.
TEST(PreparedReport, FileMadeReadOnlyBeforeSavingIsNotReplaced) {
  const auto nobody = Nobody();
  if (const std::string reason = CannotActAsNobody(); !reason.empty()) TRAMOVIX_CANNOT_RUN(reason);
  TTempDir dir;
  const std::string path = dir / "output.txt";
  WriteBytes(path, "earlier report\r\n");
  ASSERT_EQ(::chown(path.c_str(), nobody->Uid, nobody->Gid), 0);
  ASSERT_EQ(::chown(dir.Path().c_str(), nobody->Uid, nobody->Gid), 0);
  InChild([&] {
    TStringList list;
    list.PrepareFile(path);
    list.Add(u"new report");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(MessageOf([&] { list.SaveToFile(path, TEncoding::ANSI); }),
              U("Cannot create file \"" + path + "\". Permission denied"));
  }, *nobody);
  EXPECT_EQ(ReadBytes(path), "earlier report\r\n");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"output.txt"});
}

INSTANTIATE_TEST_SUITE_P(Files, UserFile, testing::Values(kSettings, kReport, kPreparedReport),
                         [](const testing::TestParamInfo<TKind>& info) { return std::string(info.param.Name); });

}  // namespace
