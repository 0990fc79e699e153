// Every test program of this layer starts and ends like the application:
// driver links created first, freed last.
#include <gtest/gtest.h>

#include "SimpleSQLInterface.h"

namespace {

class DriverLinks : public ::testing::Environment {
 public:
  void SetUp() override { InitializeDriverLinks(); }
  void TearDown() override { FinalizeDriverLinks(); }
};

[[maybe_unused]] auto* const kDriverLinks = ::testing::AddGlobalTestEnvironment(new DriverLinks);

}  // namespace
