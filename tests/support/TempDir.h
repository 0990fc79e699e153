#pragma once
// A temporary directory for one test, and whole-file byte access.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace testsupport {

// A fresh directory under /tmp (a CI clone may sit where only root may
// enter, and cases run as `nobody` must reach it), removed with everything
// in it at the end, also where a case took away its owner's rights.
class TTempDir {
 public:
  explicit TTempDir(const std::string& name = "tramovix-files") {
    std::string tmpl = "/tmp/" + name + ".XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary directory " + tmpl);
    fPath = tmpl;
  }
  ~TTempDir() { std::system(("chmod -R u+rwx '" + fPath + "' 2>/dev/null; rm -rf '" + fPath + "'").c_str()); }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return fPath; }
  std::string operator/(const std::string& name) const { return fPath + "/" + name; }

 private:
  std::string fPath;
};

// The whole file; empty when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testsupport
