#pragma once
// What the driver tests share: the test PostgreSQL server's coordinates
// (from scripts/test.sh), a test-only odbcinst.ini, and small probes.

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "SysUtils.h"

namespace drivertest {

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

inline bool HavePg() { return !Env("TRAMOVIX_TEST_PG_PORT").empty(); }

inline constexpr const char* kNoPg =
    "TRAMOVIX_TEST_PG_PORT is not set: the PostgreSQL and ODBC cases need the throwaway server that "
    "scripts/test.sh starts";

inline UnicodeString PgHost() { return U(Env("TRAMOVIX_TEST_PG_HOST").empty() ? "127.0.0.1" : Env("TRAMOVIX_TEST_PG_HOST")); }
inline UnicodeString PgPort() { return U(Env("TRAMOVIX_TEST_PG_PORT")); }
inline UnicodeString PgUser() { return U(Env("TRAMOVIX_TEST_PG_USER").empty() ? "postgres" : Env("TRAMOVIX_TEST_PG_USER")); }

// The ODBC driver library of a Debian package, wherever the multiarch folder is.
inline std::string OdbcDriverLibrary(const char* file) {
  std::error_code ec;
  for (const auto& dir : std::filesystem::directory_iterator("/usr/lib", ec)) {
    const auto candidate = dir.path() / "odbc" / file;
    if (std::filesystem::exists(candidate, ec)) return candidate.string();
  }
  return {};
}

// A test-only odbcinst.ini. unixODBC reads ODBCSYSINI once per process, at
// its first use, so the folder is fixed for the process; the file in it is
// rewritten for each case and unixODBC notices the change.
class OdbcIni {
 public:
  static OdbcIni& Get() {
    static OdbcIni ini;
    return ini;
  }
  // Installs exactly these drivers: name and library.
  void Install(const std::vector<std::pair<std::string, std::string>>& drivers) {
    std::ofstream out(fDir / "odbcinst.ini", std::ios::trunc);
    for (const auto& [name, library] : drivers) out << "[" << name << "]\nDriver=" << library << "\n\n";
  }
  ~OdbcIni() {
    std::error_code ec;
    std::filesystem::remove_all(fDir, ec);
  }

 private:
  OdbcIni() {
    char tmpl[] = "/tmp/tramovix-odbc.XXXXXX";
    fDir = mkdtemp(tmpl);
    setenv("ODBCSYSINI", fDir.c_str(), 1);
    Install({});
  }
  std::filesystem::path fDir;
};

// Open file descriptors of this process: a failed connect must not leave
// a socket behind.
inline int OpenFds() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A loopback TCP port that accepts connections (the kernel completes them)
// but never says a word: a server that does not answer the login.
class SilentListener {
 public:
  SilentListener() {
    fFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fFd < 0 || bind(fFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fFd, 8) != 0 ||
        getsockname(fFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      std::abort();
    fPort = ntohs(addr.sin_port);
  }
  ~SilentListener() { close(fFd); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int Port() const { return fPort; }

 private:
  int fFd = -1;
  int fPort = 0;
};

// A loopback port with nobody listening.
inline int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace drivertest
