#pragma once
// The user-file fixtures (UserFileFixtures.h) with GoogleTest's
// expectations: a file's status, and a child process whose failures fail
// the test.

#include <gtest/gtest.h>

#include "UserFileFixtures.h"

namespace userfiles {

inline struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Runs body in a forked child (see RunInChild). Failures of the child's
// expectations fail the test; so do a hang and a crash.
inline void InChild(const std::function<void()>& body, std::optional<TUser> as = std::nullopt,
                    unsigned timeoutSeconds = 20) {
  const std::string failure = RunInChild(
      [&] {
        body();
        return !testing::Test::HasFailure();
      },
      as, timeoutSeconds);
  if (!failure.empty()) ADD_FAILURE() << failure;
}

}  // namespace userfiles
