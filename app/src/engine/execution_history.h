#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/records.h"

namespace tessaly {

// The results of the latest executions, oldest first, at most kHistoryLimit.
// Thread-safe: each operation holds the history lock for one list operation.
// Entries are immutable and shared with whoever else holds them.
class ExecutionHistory {
 public:
  static constexpr std::size_t kHistoryLimit = 100;
  // Entries' compact texts are kept once written while their sizes add up
  // to at most this; past it, the entries left over are written again on
  // every read. The list's text is kept only when joined from kept texts, so
  // the texts add about twice this at most to the history's memory. A run a
  // HUD request can cause writes under a megabyte; most write about one
  // kilobyte.
  static constexpr std::size_t kKeptTextBudget = 8 * 1024 * 1024;

  explicit ExecutionHistory(std::size_t kept_text_budget = kKeptTextBudget)
      : kept_text_budget_(kept_text_budget) {}
  ExecutionHistory(const ExecutionHistory&) = delete;
  ExecutionHistory& operator=(const ExecutionHistory&) = delete;

  // Appends `result`, dropping the oldest entry once the limit is passed.
  void append(SharedExecutionResult result);

  // Keeps `text`, the compact text of `result` written by whoever ran it,
  // as that entry's text, so that no read has to write it again. Ignored once
  // the entry has been dropped, when it already has a text, or when the text
  // does not fit in what is left of the budget.
  void keep_text(const SharedExecutionResult& result, std::shared_ptr<const std::string> text);

  // Every entry, oldest first.
  std::vector<SharedExecutionResult> list() const;

  // Appends every entry, oldest first, as one JSON array in compact text
  // with sorted keys: the text append_compact writes for list(). A stored
  // result never changes, so each entry's text is written on the first read
  // and kept for the following ones.
  void append_compact(std::string& out) const;

  // The text append_compact writes, shared with every reader until the next
  // append: a run of reads without runs between them writes it once. Kept
  // only while every entry's text is kept, which bounds its size.
  std::shared_ptr<const std::string> compact_text() const;

  std::size_t size() const;

 private:
  struct Entry {
    SharedExecutionResult result;
    std::shared_ptr<const std::string> compact_text;  // null until first read
  };

  // Appends the list's text; says whether every entry's text is now kept,
  // and which version of the list it wrote.
  struct Written {
    bool all_kept = true;
    std::uint64_t version = 0;
  };
  Written write_compact(std::string& out) const;
  // Both say whether every text was kept.
  bool keep_texts(const std::vector<Entry>& written) const;
  bool keep_locked(Entry& entry, std::shared_ptr<const std::string> text) const;

  const std::size_t kept_text_budget_;
  mutable std::mutex mutex_;
  // Guarded by mutex_. Texts fill in on reads and runs' replies;
  // `kept_text_bytes_` is the sum of their sizes; `version_` counts appends.
  mutable std::deque<Entry> entries_;
  mutable std::size_t kept_text_bytes_ = 0;
  mutable std::shared_ptr<const std::string> list_text_;
  std::uint64_t version_ = 0;
};

}  // namespace tessaly
