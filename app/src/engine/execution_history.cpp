#include "engine/execution_history.h"

#include <utility>

namespace tessaly {

void ExecutionHistory::append(SharedExecutionResult result) {
  SharedExecutionResult dropped;  // freed after the lock is released
  {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(result));
    if (entries_.size() > kHistoryLimit) {
      dropped = std::move(entries_.front());
      entries_.pop_front();
    }
  }
}

std::vector<SharedExecutionResult> ExecutionHistory::list() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

std::size_t ExecutionHistory::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace tessaly
