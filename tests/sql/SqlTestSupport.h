#pragma once
// Shared pieces of the SQL access layer's tests: a temporary folder, a
// script runner, and reading an exception's message.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "ExceptionMessage.h"
#include "SimpleSQLInterface.h"
#include "TempDir.h"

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

class TempDirTest : public ::testing::Test {
 protected:
  std::u16string Path(const char* name) const { return Utf8ToUtf16(fTemp / name); }
  testsupport::TTempDir fTemp{"tramovix-sql"};
  const fs::path dir{fTemp.Path()};
};

}  // namespace sqltest
