// The real program, as the unprivileged user `nobody` runs a copy of it
// from a directory of their own: whatever stands there as "TRAMOVIX.ini", it
// reads the settings file beside the copy and reaches its message loop with
// the window shown, without hanging and without taking memory.
//
// On the offscreen platform nothing outside the process can close its
// window, and a stop by signal skips the program end (which then writes
// nothing, as after any stop without it). The program end, with the window
// closed by the user, runs in the window tests on the same window code.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CannotRun.h"
#include "UserFileSupport.h"

namespace {

using namespace userfiles;
using namespace std::chrono_literals;

// A field of /proc/<pid>/status in bytes ("VmRSS", "VmHWM"), 0 when absent.
size_t MemoryOf(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return std::strtoull(line.c_str() + prefix.size(), nullptr, 10) * 1024;
  return 0;
}

// Whether the process's main thread waits in the message loop: blocked in
// one of the calls the toolkit's loop waits in. A process hanging in the
// opening of a pipe waits in openat instead; one reading without end runs.
bool WaitsInMessageLoop(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;
  const long loopCalls[] = {
#ifdef SYS_poll
      SYS_poll,
#endif
      SYS_ppoll, SYS_epoll_pwait,
#ifdef SYS_epoll_wait
      SYS_epoll_wait,
#endif
  };
  for (long call : loopCalls)
    if (number == call) return true;
  return false;
}

// What happened to the directory's entries, by name: opened, read,
// written, created or renamed into place.
struct TDirEvents {
  std::vector<std::string> Opened, Read, Changed;
};

TDirEvents ReadEvents(int fd) {
  TDirEvents events;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      const std::string name = e->len ? e->name : "";
      if (e->mask & IN_OPEN) events.Opened.push_back(name);
      if (e->mask & IN_ACCESS) events.Read.push_back(name);
      if (e->mask & (IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_ATTRIB))
        events.Changed.push_back(name);
      p += sizeof(inotify_event) + e->len;
    }
  }
  return events;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The copy's environment: the offscreen platform, the sanitizers' options,
// and a home where nothing can be written (so that nothing lands beside
// the copy).
std::vector<std::string> ProgramEnvironment() {
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=/nonexistent",
                                  "PATH=/usr/local/bin:/usr/bin:/bin"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LANG", "LC_ALL"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // As root the copy runs as 'nobody'; as anyone else, as themselves.
    if (!ActingUser(fUser)) TRAMOVIX_CANNOT_RUN("no user 'nobody' to act as");
    WriteBytes(Program(), ReadBytes(TRAMOVIX_PROGRAM));
    ASSERT_EQ(::chmod(Program().c_str(), 0755), 0);
    // The toolkit's runtime directory, which it makes when there is none,
    // in a place of its own.
    ASSERT_EQ(::chmod(fRuntime.Path().c_str(), 0700), 0);
    ASSERT_TRUE(GiveTo(fDir.Path(), fUser));
    ASSERT_TRUE(GiveTo(Program(), fUser));
    ASSERT_TRUE(GiveTo(fRuntime.Path(), fUser));
  }

  std::string Program() const { return fDir / "TRAMOVIX"; }
  std::string Settings() const { return fDir / "TRAMOVIX.ini"; }

  // Starts the copy with "/" as the current directory, waits until it
  // waits in its message loop (failing on a hang, an early end or memory
  // beyond 1 GiB), stops it and gives what it did in its directory.
  TDirEvents StartAndStop() {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(::inotify_add_watch(watch, fDir.Path().c_str(), IN_ALL_EVENTS), 0);

    std::vector<std::string> env = ProgramEnvironment();
    env.push_back("XDG_RUNTIME_DIR=" + fRuntime.Path());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = Program();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (fUser && (::setgroups(0, nullptr) != 0 || ::setgid(fUser->Gid) != 0 || ::setuid(fUser->Uid) != 0))
        ::_exit(126);
      if (::chdir("/") != 0) ::_exit(126);
      char* argv[] = {const_cast<char*>("TRAMOVIX"), nullptr};
      ::execve(program.c_str(), argv, envp.data());
      ::_exit(127);
    }
    EXPECT_GT(pid, 0);
    if (pid <= 0) return {};

    bool inLoop = false, ended = false;
    int status = 0;
    size_t rss = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      rss = MemoryOf(pid, "VmRSS");
      if (rss > (size_t{1} << 30)) break;
      // Twice in a row, a moment apart: waiting, not passing through.
      if (WaitsInMessageLoop(pid)) {
        std::this_thread::sleep_for(200ms);
        if (WaitsInMessageLoop(pid)) {
          inLoop = true;
          break;
        }
      }
      std::this_thread::sleep_for(50ms);
    }
    const size_t peak = MemoryOf(pid, "VmHWM");
    if (!ended) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, &status, 0);
    }
    EXPECT_FALSE(ended) << "the program ended by itself, status " << status;
    EXPECT_LE(rss, size_t{1} << 30) << "the program took more than 1 GiB";
    EXPECT_TRUE(inLoop) << "the program did not reach its message loop within 30 s";
    EXPECT_LT(peak, size_t{1} << 30);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    TDirEvents events = ReadEvents(watch);
    ::close(watch);
    return events;
  }

  TTempDir fDir;
  TTempDir fRuntime;
  std::optional<TUser> fUser;
};

TEST_F(ProgramStart, ReadsAUtf16SettingsFileBesideTheCopy) {
  // UTF-16 LE with its mark, as Windows' own tools may save it.
  std::string bytes = "\xFF\xFE";
  for (const char16_t c : std::u16string(u"[Database]\r\nConnectionString=DriverID=SQLite;Database=/srv/Ärger.db\r\n"
                                         u"[Parameters]\r\nSNDMELD=MELD1\r\nSENDER=SEND1\r\n")) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  WriteBytes(Settings(), bytes);
  ASSERT_EQ(::chmod(Settings().c_str(), 0600), 0);
  ASSERT_TRUE(GiveTo(Settings(), fUser));

  const TDirEvents events = StartAndStop();
  // The file beside the copy was opened and read, whatever the current
  // directory; nothing was written at the start.
  EXPECT_TRUE(Contains(events.Opened, "TRAMOVIX.ini"));
  EXPECT_TRUE(Contains(events.Read, "TRAMOVIX.ini"));
  EXPECT_TRUE(events.Changed.empty()) << events.Changed.front();
  EXPECT_EQ(ReadBytes(Settings()), bytes);
  EXPECT_EQ(Entries(fDir.Path()), (std::vector<std::string>{"TRAMOVIX", "TRAMOVIX.ini"}));
}

TEST_F(ProgramStart, NamedPipeOrLinkToDevZeroDoesNotStopTheStart) {
  const struct {
    const char* Name;
    std::function<bool(const std::string&)> Make;
    mode_t Type;
  } cases[] = {
      {"named pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }, S_IFIFO},
      {"link to /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, S_IFLNK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ::unlink(Settings().c_str());
    ASSERT_TRUE(c.Make(Settings()));
    // A reader holds a pipe open; opening it to read would still wait for a
    // writer, and anything written into it would stay there to be seen.
    const int reader = c.Type == S_IFIFO ? ::open(Settings().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    const TDirEvents events = StartAndStop();
    EXPECT_FALSE(Contains(events.Opened, "TRAMOVIX.ini")) << "the pipe was opened";
    EXPECT_TRUE(events.Changed.empty()) << events.Changed.front();
    EXPECT_EQ(StatOf(Settings()).st_mode & S_IFMT, c.Type);
    if (reader >= 0) {
      char byte;
      EXPECT_EQ(::read(reader, &byte, 1), 0);
      ::close(reader);
    }
    EXPECT_EQ(Entries(fDir.Path()), (std::vector<std::string>{"TRAMOVIX", "TRAMOVIX.ini"}));
  }
}

}  // namespace
