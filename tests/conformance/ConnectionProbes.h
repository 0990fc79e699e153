#pragma once
// Probes for the connection-failure cases: open file descriptors, a server
// that never answers, a port nobody listens on.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace conformance {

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

}  // namespace conformance
