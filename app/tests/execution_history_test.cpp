#include "engine/execution_history.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

SharedExecutionResult numbered(int n) {
  auto result = std::make_shared<ExecutionResult>();
  result->execution_id = "exec_" + std::to_string(n);
  return result;
}

TEST(ExecutionHistory, StartsEmpty) {
  const ExecutionHistory history;
  EXPECT_TRUE(history.list().empty());
  EXPECT_EQ(history.size(), 0u);
}

TEST(ExecutionHistory, KeepsTheNewestHundredOldestFirst) {
  struct Case {
    int appended;
    int first_kept;
  };
  for (const Case c : {Case{100, 1}, Case{101, 2}, Case{150, 51}}) {
    ExecutionHistory history;
    for (int n = 1; n <= c.appended; ++n) history.append(numbered(n));
    const auto entries = history.list();
    SCOPED_TRACE(c.appended);
    ASSERT_EQ(entries.size(), ExecutionHistory::kHistoryLimit);
    EXPECT_EQ(entries.front()->execution_id, "exec_" + std::to_string(c.first_kept));
    EXPECT_EQ(entries.back()->execution_id, "exec_" + std::to_string(c.appended));
  }
}

}  // namespace
}  // namespace tessaly
