#pragma once
// A case that cannot run here (no test server, not root, no user 'nobody',
// no way to mount), or a data row that would have to be left out. Outside CI
// it is skipped, visibly, with its reason. Where the environment variable CI
// is set it fails with that reason instead: CI has everything these cases
// need, so a case that did not run there is a failure, not a pass.
//
// One macro per test framework; each ends the current test function, like
// the skip or failure it stands for. Only the one used needs its framework.

#include <cstdlib>
#include <string>

namespace testsupport {

inline bool InCI() { return std::getenv("CI") != nullptr; }

inline std::string CannotRunInCI(const std::string& reason) { return "CI is set, but this cannot run: " + reason; }

}  // namespace testsupport

// GoogleTest (a test body or SetUp).
#define TRAMOVIX_CANNOT_RUN(reason)                                                    \
  do {                                                                                 \
    const std::string tramovixReason_ = (reason);                                      \
    if (::testsupport::InCI()) GTEST_FAIL() << ::testsupport::CannotRunInCI(tramovixReason_); \
    GTEST_SKIP() << tramovixReason_;                                                   \
  } while (0)

// QTest (a test slot).
#define TRAMOVIX_QCANNOT_RUN(reason)                                                               \
  do {                                                                                             \
    const std::string tramovixReason_ = (reason);                                                  \
    if (::testsupport::InCI()) QFAIL(::testsupport::CannotRunInCI(tramovixReason_).c_str());       \
    QSKIP(tramovixReason_.c_str());                                                                \
  } while (0)
