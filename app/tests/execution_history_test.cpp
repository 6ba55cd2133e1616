#include "engine/execution_history.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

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

// Each read must give the text of the entries held at that moment, whether
// their texts were written by an earlier read (and kept) or not, including
// entries too large to keep, entries past the kept texts' budget and entries
// dropped between reads. A small budget runs out within a few rounds.
TEST(ExecutionHistory, CompactTextIsTheListAsWrittenAtEveryRead) {
  constexpr std::size_t kBudget = 4096;
  ExecutionHistory history(kBudget);
  const auto compact = [&history] {
    std::string text;
    history.append_compact(text);
    return text;
  };
  const auto expected = [&history] { return nlohmann::json(history.list()).dump(); };
  EXPECT_EQ(compact(), "[]");

  int next = 1;
  const auto append_runs = [&](int count, std::size_t payload_bytes) {
    for (int i = 0; i < count; ++i) {
      auto result = std::make_shared<ExecutionResult>();
      result->execution_id = "exec_" + std::to_string(next++);
      result->steps.push_back(StepResult{"n1", "Node \"one\"", "SUCCESS", 7,
                                         share_json({{"text", std::string(payload_bytes, 'x')}}),
                                         share_json({{"ok", true}})});
      history.append(result);
    }
  };
  struct Round {
    int appended;
    std::size_t payload_bytes;
  };
  for (const Round round : {Round{3, 10}, Round{0, 0}, Round{2, kBudget}, Round{99, 100},
                            Round{1, 5}, Round{150, 20}}) {
    append_runs(round.appended, round.payload_bytes);
    SCOPED_TRACE(next);
    EXPECT_EQ(compact(), expected());
    EXPECT_EQ(compact(), expected()) << "a second read, from kept texts";
    EXPECT_EQ(*history.compact_text(), expected()) << "the shared text of the list";
  }
}

// The list's shared text is handed out again until an append changes the
// list, and is not kept while an entry's text is too large to keep.
TEST(ExecutionHistory, SharedListTextLastsUntilTheListChanges) {
  constexpr std::size_t kBudget = 64 * 1024;
  ExecutionHistory history(kBudget);
  const auto run_with_payload = [](std::size_t bytes) {
    auto result = std::make_shared<ExecutionResult>();
    result->execution_id = "exec_" + std::to_string(bytes);
    result->steps.push_back(StepResult{"n1", "Node", "SUCCESS", 1,
                                       share_json({{"text", std::string(bytes, 'x')}}),
                                       share_json({{"ok", true}})});
    return result;
  };
  const auto expected = [&history] { return nlohmann::json(history.list()).dump(); };

  const auto empty = history.compact_text();
  EXPECT_EQ(*empty, "[]");
  EXPECT_EQ(history.compact_text(), empty) << "read twice, written once";

  history.append(run_with_payload(10));
  const auto one = history.compact_text();
  EXPECT_EQ(*empty, "[]") << "a text handed out never changes";
  EXPECT_EQ(*one, expected());
  EXPECT_EQ(history.compact_text(), one);

  history.append(run_with_payload(kBudget));
  const auto large = history.compact_text();
  EXPECT_EQ(*large, expected());
  EXPECT_NE(history.compact_text(), large) << "written again while an entry is not kept";
  EXPECT_EQ(*history.compact_text(), expected());

  for (std::size_t n = 0; n < ExecutionHistory::kHistoryLimit; ++n) {
    history.append(run_with_payload(n));
  }
  const auto after_drop = history.compact_text();
  EXPECT_EQ(*after_drop, expected()) << "the large entry was dropped";
  EXPECT_EQ(history.compact_text(), after_drop);
}

// Dropped entries give their texts' bytes back to the budget: a budget that
// holds one full list's texts but not two keeps every list in turn.
TEST(ExecutionHistory, DroppedEntriesFreeTheirPartOfTheBudget) {
  const auto fill = [](ExecutionHistory& history, const std::string& prefix) {
    for (std::size_t n = 0; n < ExecutionHistory::kHistoryLimit; ++n) {
      auto result = std::make_shared<ExecutionResult>();
      result->execution_id = prefix + std::to_string(n);
      history.append(result);
    }
  };
  std::size_t one_list = 0;
  {
    ExecutionHistory sizing;
    fill(sizing, "exec_a");
    one_list = sizing.compact_text()->size();
  }
  ExecutionHistory history(one_list + one_list / 2);
  for (const std::string prefix : {"exec_a", "exec_b", "exec_c"}) {
    fill(history, prefix);
    const auto text = history.compact_text();
    SCOPED_TRACE(prefix);
    EXPECT_EQ(*text, nlohmann::json(history.list()).dump());
    EXPECT_EQ(history.compact_text(), text) << "every entry's text was kept";
  }
}

// A run's text handed over by whoever replied with it is what later reads
// write for that entry; one that comes too late or is too large is ignored.
TEST(ExecutionHistory, KeepsTheTextARunWasRepliedWith) {
  ExecutionHistory history;
  const auto run = [](const std::string& id) {
    auto result = std::make_shared<ExecutionResult>();
    result->execution_id = id;
    return result;
  };
  const auto kept = run("exec_kept");
  history.append(kept);
  // A stand-in text shows which text a read used.
  history.keep_text(kept, std::make_shared<const std::string>(R"({"stand":"in"})"));
  history.keep_text(kept, std::make_shared<const std::string>(R"({"second":1})"));
  EXPECT_EQ(*history.compact_text(), R"([{"stand":"in"}])") << "the first text handed over stays";

  const auto large = run("exec_large");
  history.append(large);
  history.keep_text(large, std::make_shared<const std::string>(
                               std::string(ExecutionHistory::kKeptTextBudget, ' ')));
  std::string text;
  history.append_compact(text);
  EXPECT_EQ(text, R"([{"stand":"in"},)" + nlohmann::json(*large).dump() + "]");

  const auto dropped = run("exec_dropped");
  history.keep_text(dropped, std::make_shared<const std::string>("{}"));
  EXPECT_EQ(history.size(), 2u) << "a run not in the history adds nothing";
}

}  // namespace
}  // namespace tessaly
