#pragma once
// Shared pieces of the SQL access layer's tests: a temporary folder, a
// script runner, and reading an exception's message.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "ExceptionMessage.h"
#include "SimpleSQLInterface.h"

// Where the data lives when a test runs outside ctest.
#define TRAMOVIX_SOURCE_TESTS_DATA (fs::path(__FILE__).parent_path().parent_path() / "data")

namespace sqltest {

namespace fs = std::filesystem;

using ::MessageOf;

// Runs every ";"-terminated statement of a script (no ";" inside values).
inline void RunScript(const IPtr<ISQLConnection>& c, const std::string& script) {
  std::stringstream in(script);
  std::string statement;
  while (std::getline(in, statement, ';')) {
    if (statement.find_first_not_of(" \t\r\n") == std::string::npos) continue;
    c->PrepareStatement(Utf8ToUtf16(statement))->ExecuteUpdatePrepared();
  }
}

inline std::string ReadTestData(const char* name) {
  const char* root = std::getenv("TRAMOVIX_TEST_DATA");
  const fs::path path = fs::path(root ? root : TRAMOVIX_SOURCE_TESTS_DATA) / name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read test data " + path.string());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tramovix-sql-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::u16string Path(const char* name) const { return Utf8ToUtf16((dir / name).string()); }
  fs::path dir;
};

}  // namespace sqltest
