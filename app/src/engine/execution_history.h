#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "engine/records.h"

namespace tessaly {

// The results of the latest executions, oldest first, at most kHistoryLimit.
// Thread-safe: each operation holds the history lock for one list operation.
// Entries are immutable and shared with whoever else holds them.
class ExecutionHistory {
 public:
  static constexpr std::size_t kHistoryLimit = 100;

  ExecutionHistory() = default;
  ExecutionHistory(const ExecutionHistory&) = delete;
  ExecutionHistory& operator=(const ExecutionHistory&) = delete;

  // Appends `result`, dropping the oldest entry once the limit is passed.
  void append(SharedExecutionResult result);

  // Every entry, oldest first.
  std::vector<SharedExecutionResult> list() const;

  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<SharedExecutionResult> entries_;  // guarded by mutex_
};

}  // namespace tessaly
