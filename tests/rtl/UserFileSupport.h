#pragma once
// Fixtures for the tests of the files the program writes for its user:
// temporary directories and byte access (TempDir.h), the directory's entries,
// a child process (bounded in time, optionally as the unprivileged user
// `nobody`) and the user's locale set for one test.

#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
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

namespace userfiles {

using testsupport::ReadBytes;
using testsupport::TTempDir;
using testsupport::WriteBytes;

inline struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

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

// Runs body in a forked child that ends within timeoutSeconds, as the given
// user when there is one (groups, group, then user; no exec). Failures of
// the child's expectations fail the test; so do a hang and a crash.
inline void InChild(const std::function<void()>& body, std::optional<TUser> as = std::nullopt,
                    unsigned timeoutSeconds = 20) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(timeoutSeconds);
    if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as->Gid) != 0 || ::setuid(as->Uid) != 0)) {
      std::fprintf(stderr, "cannot become uid %u\n", static_cast<unsigned>(as->Uid));
      std::fflush(nullptr);
      ::_exit(2);
    }
    body();
    std::fflush(nullptr);
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
    ADD_FAILURE() << "the child hung";
  } else if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the child died of signal " << WTERMSIG(status);
  } else {
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's expectations failed (see above)";
  }
}

// Sets the user's locale (LC_ALL) for one scope and restores what was there.
class TLocaleScope {
 public:
  explicit TLocaleScope(const char* locale) {
    if (const char* old = std::getenv("LC_ALL")) fOld = old;
    ::setenv("LC_ALL", locale, 1);
  }
  ~TLocaleScope() {
    if (fOld)
      ::setenv("LC_ALL", fOld->c_str(), 1);
    else
      ::unsetenv("LC_ALL");
  }

 private:
  std::optional<std::string> fOld;
};

// Sets the umask for one scope and restores what was there.
class TUmaskScope {
 public:
  explicit TUmaskScope(mode_t mask) : fOld(::umask(mask)) {}
  ~TUmaskScope() { ::umask(fOld); }

 private:
  mode_t fOld;
};

}  // namespace userfiles
