#pragma once
// Fixtures for the tests of the files the program reads and writes for its
// user, shared by the GoogleTest and the QTest suites (so nothing here
// reports to either framework): temporary directories under /tmp, byte
// access, the directory's entries, a child process bounded in time and,
// optionally, acting as the unprivileged user `nobody`, a bound on memory,
// and the user's locale or umask set for one scope.

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "UserLocale.h"

namespace userfiles {

using testsupport::ReadBytes;
using testsupport::TTempDir;
using testsupport::WriteBytes;

// The names in a directory, sorted, without "." and "..".
inline std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct TUser {
  uid_t Uid;
  gid_t Gid;
};

// The unprivileged user the permission cases act as.
inline std::optional<TUser> Nobody() {
  const passwd* pw = ::getpwnam("nobody");
  if (!pw) return std::nullopt;
  return TUser{pw->pw_uid, pw->pw_gid};
}

// Why a permission case cannot run here, or empty when it can: it needs
// root (to give files to another user) and the user `nobody`.
inline std::string CannotActAsNobody() {
  if (::geteuid() != 0) return "only root can act as 'nobody' and give files to other users";
  if (!Nobody()) return "no user 'nobody' to act as";
  return {};
}

// Who a case about a file's own permissions acts as: root, for whom modes
// mean nothing, acts as 'nobody'; anyone else as themselves (no value).
// False when root has no 'nobody' to act as.
inline bool ActingUser(std::optional<TUser>& user) {
  user.reset();
  if (::geteuid() != 0) return true;
  user = Nobody();
  return user.has_value();
}

// Gives a file or directory to the user (not following a link); nothing to
// do without one.
inline bool GiveTo(const std::string& path, const std::optional<TUser>& user) {
  return !user || ::lchown(path.c_str(), user->Uid, user->Gid) == 0;
}

// Runs body in a forked child that ends within timeoutSeconds, as the given
// user when there is one (groups, group, then user; no exec). body returns
// whether its expectations held. The result is empty when the child passed,
// else what went wrong: its expectations, a hang, a crash.
inline std::string RunInChild(const std::function<bool()>& body, std::optional<TUser> as = std::nullopt,
                              unsigned timeoutSeconds = 20) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return "cannot fork";
  if (pid == 0) {
    ::alarm(timeoutSeconds);
    if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as->Gid) != 0 || ::setuid(as->Uid) != 0)) {
      std::fprintf(stderr, "cannot become uid %u\n", static_cast<unsigned>(as->Uid));
      std::fflush(nullptr);
      ::_exit(2);
    }
    const bool passed = body();
    std::fflush(nullptr);
    ::_exit(passed ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return "cannot wait for the child";
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "the child hung";
  if (WIFSIGNALED(status)) return "the child died of signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) == 2) return "the child could not become the other user";
  if (WEXITSTATUS(status) != 0) return "the child's expectations failed (see above)";
  return {};
}

// A field of /proc/self/status in bytes ("VmSize", "VmHWM"), 0 when absent.
inline size_t ProcessMemory(const char* field) {
  std::ifstream in("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return std::strtoull(line.c_str() + prefix.size(), nullptr, 10) * 1024;
  return 0;
}

// Lets the process map at most `more` bytes beyond what it has mapped now,
// so that a runaway read fails in this process instead of exhausting the
// machine. For a forked child: the limit cannot be raised again.
inline bool LimitFurtherMemory(size_t more) {
  const size_t now = ProcessMemory("VmSize");
  if (now == 0) return false;
  const rlimit limit{now + more, now + more};
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// Sets the user's locale (LC_ALL) for one scope, the ANSI code page with it,
// and restores both.
using TLocaleScope = testsupport::TUserLocale;

// Sets the umask for one scope and restores what was there.
class TUmaskScope {
 public:
  explicit TUmaskScope(mode_t mask) : fOld(::umask(mask)) {}
  ~TUmaskScope() { ::umask(fOld); }

 private:
  mode_t fOld;
};

}  // namespace userfiles
