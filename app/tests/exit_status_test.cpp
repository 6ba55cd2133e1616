/*
 * Pins the exit code of each status and the way a fatal stop ends the process.
 */
#include "main/exit_status.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(ExitStatus, CodesAreTheProcessStatuses) {
  EXPECT_EQ(exit_code(ExitStatus::Success), 0);
  EXPECT_EQ(exit_code(ExitStatus::CommandFailed), 1);
  EXPECT_EQ(exit_code(ExitStatus::ArgumentError), 2);
  EXPECT_EQ(exit_code(ExitStatus::FatalStop), 101);
}

TEST(ExitStatusDeathTest, FatalStopPrintsItsMessageAndExitsWith101) {
  // The threadsafe style re-runs the test binary for the child process instead of only forking it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fatal_stop("assertion failed: res.success"), testing::ExitedWithCode(101),
              "^assertion failed: res\\.success\n$");
}

}  // namespace
}  // namespace tessaly
