#pragma once

#include <cstddef>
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
  // The longest compact text of one entry that is kept once written; longer
  // ones (large payloads) are written again on every read, so the kept text
  // adds at most kHistoryLimit times this to the history's memory.
  static constexpr std::size_t kKeptTextLimit = 64 * 1024;

  ExecutionHistory() = default;
  ExecutionHistory(const ExecutionHistory&) = delete;
  ExecutionHistory& operator=(const ExecutionHistory&) = delete;

  // Appends `result`, dropping the oldest entry once the limit is passed.
  void append(SharedExecutionResult result);

  // Every entry, oldest first.
  std::vector<SharedExecutionResult> list() const;

  // Appends every entry, oldest first, as one JSON array in compact text
  // with sorted keys: the text append_compact writes for list(). A stored
  // result never changes, so each entry's text is written on the first read
  // and kept for the following ones.
  void append_compact(std::string& out) const;

  std::size_t size() const;

 private:
  struct Entry {
    SharedExecutionResult result;
    std::shared_ptr<const std::string> compact_text;  // null until first read
  };

  void keep_texts(const std::vector<Entry>& written) const;

  mutable std::mutex mutex_;
  mutable std::deque<Entry> entries_;  // guarded by mutex_; texts fill in on reads
};

}  // namespace tessaly
