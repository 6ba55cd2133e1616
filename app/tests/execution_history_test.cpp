#include "engine/execution_history.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/record_json.h"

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

SharedExecutionResult with_payload(const std::string& id, std::size_t payload_bytes) {
  auto result = std::make_shared<ExecutionResult>();
  result->execution_id = id;
  result->steps.push_back(StepResult{"n1", "Node \"one\"", "SUCCESS", 7,
                                     share_json({{"text", std::string(payload_bytes, 'x')}}),
                                     share_json({{"ok", true}})});
  return result;
}

// Each read must give the text of the entries held at that moment, whether
// their texts were written by an earlier read (and kept) or not, including
// entries dropped between reads. A small budget drops entries within a few
// rounds.
TEST(ExecutionHistory, CompactTextIsTheListAsWrittenAtEveryRead) {
  constexpr std::size_t kBudget = 16 * 1024;
  ExecutionHistory history(kBudget);
  const auto compact = [&history] {
    std::string text;
    history.append_compact(text);
    return text;
  };
  const auto expected = [&history] { return nlohmann::json(history.list()).dump(); };
  EXPECT_EQ(compact(), "[]");

  int next = 1;
  struct Round {
    int appended;
    std::size_t payload_bytes;
  };
  for (const Round round : {Round{3, 10}, Round{0, 0}, Round{2, kBudget}, Round{99, 100},
                            Round{1, 5}, Round{150, 20}}) {
    for (int i = 0; i < round.appended; ++i) {
      history.append(with_payload("exec_" + std::to_string(next++), round.payload_bytes));
    }
    SCOPED_TRACE(next);
    EXPECT_EQ(compact(), expected());
    EXPECT_EQ(compact(), expected()) << "a second read, from kept texts";
    EXPECT_EQ(history.compact_text()->joined(), expected()) << "the shared text of the list";
  }
}

// The list's shared text is handed out again until the list changes.
TEST(ExecutionHistory, SharedListTextLastsUntilTheListChanges) {
  ExecutionHistory history;
  const auto expected = [&history] { return nlohmann::json(history.list()).dump(); };

  const auto empty = history.compact_text();
  EXPECT_EQ(empty->joined(), "[]");
  EXPECT_EQ(history.compact_text(), empty) << "read twice, written once";

  history.append(with_payload("exec_1", 10));
  const auto one = history.compact_text();
  EXPECT_EQ(empty->joined(), "[]") << "a text handed out never changes";
  EXPECT_EQ(one->joined(), expected());
  EXPECT_EQ(history.compact_text(), one);

  history.append(with_payload("exec_2", 64 * 1024));
  const auto two = history.compact_text();
  EXPECT_NE(two, one);
  EXPECT_EQ(two->joined(), expected());
  EXPECT_EQ(history.compact_text(), two);
}

// The budget counts records and kept texts: past it the oldest entries go,
// even below the hundred, and the newest stays even when it alone is over.
// Ordinary runs never come near it.
TEST(ExecutionHistory, HoldsAtMostItsByteBudget) {
  constexpr std::size_t kBudget = 256 * 1024;
  ExecutionHistory history(kBudget);
  for (int n = 0; n < 300; ++n) {
    history.append(with_payload("exec_" + std::to_string(n), 10 * 1024));
    if (n % 7 == 0) (void)history.compact_text();  // texts kept now and then
    ASSERT_LE(history.bytes(), kBudget) << n;
  }
  EXPECT_LT(history.size(), ExecutionHistory::kHistoryLimit);
  EXPECT_GT(history.size(), 5u);
  EXPECT_EQ(history.list().back()->execution_id, "exec_299") << "the newest stays";
  EXPECT_EQ(history.compact_text()->joined(), nlohmann::json(history.list()).dump());

  history.append(with_payload("exec_huge", 2 * kBudget));
  ASSERT_EQ(history.size(), 1u) << "alone, though over the budget";
  EXPECT_EQ(history.list().front()->execution_id, "exec_huge");

  ExecutionHistory ordinary;
  for (int n = 0; n < 100; ++n) ordinary.append(with_payload("exec_" + std::to_string(n), 200));
  (void)ordinary.compact_text();
  EXPECT_EQ(ordinary.size(), ExecutionHistory::kHistoryLimit);
}

// A small list is one joined text; a large one is made of the entries' own
// kept texts, so every reader shares them instead of a copy of the list.
TEST(ExecutionHistory, LargeListsShareTheEntriesTexts) {
  ExecutionHistory history;
  const std::size_t payload = ExecutionHistory::kJoinedTextLimit / 4;
  history.append(with_payload("exec_small", 10));
  EXPECT_EQ(history.compact_text()->piece_count(), 1u);
  for (int n = 0; n < 6; ++n) history.append(with_payload("exec_" + std::to_string(n), payload));
  const auto first = history.compact_text();
  history.append(with_payload("exec_last", 10));
  const auto second = history.compact_text();
  EXPECT_EQ(second->joined(), nlohmann::json(history.list()).dump());
  EXPECT_GT(second->piece_count(), 7u);
  // Entries in both lists are the same kept texts, not copies.
  EXPECT_EQ(first->kept()[1], second->kept()[1]);
}

// A run's text is written once, on the first ask, kept as its entry's and
// counted; later asks and list reads use that text. A run no longer held is
// written but adds nothing.
TEST(ExecutionHistory, KeepsTheTextOfARunOnceAsked) {
  ExecutionHistory history;
  const auto run = [](const std::string& id) {
    auto result = std::make_shared<ExecutionResult>();
    result->execution_id = id;
    return result;
  };
  const auto kept = run("exec_kept");
  history.append(kept);
  const std::size_t record_only = history.bytes();
  const auto text = history.entry_text(kept);
  std::string written;
  append_compact(written, *kept);
  EXPECT_EQ(*text, written);
  EXPECT_EQ(history.entry_text(kept), text) << "asked again, the same kept text";
  EXPECT_EQ(history.compact_text()->joined(), "[" + written + "]");
  EXPECT_EQ(history.bytes(), record_only + written.size());

  const auto dropped = run("exec_dropped");
  std::string dropped_text;
  append_compact(dropped_text, *dropped);
  EXPECT_EQ(*history.entry_text(dropped), dropped_text);
  EXPECT_EQ(history.size(), 1u) << "a run not in the history adds nothing";
  EXPECT_EQ(history.bytes(), record_only + written.size());
}

}  // namespace
}  // namespace tessaly
