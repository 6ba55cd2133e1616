#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace workflow_engine {

// A delivery waiting to be retried, or one that ran out of retries.
struct PendingRetry {
  std::string event_id;
  std::uint32_t attempts = 0;
  std::string last_error;
};

// First-in first-out queue of retries plus the dead-letter list of
// deliveries that gave up. Nothing fails today, so both stay empty.
// Thread-safe.
class DeadLetterRetryQueue {
 public:
  DeadLetterRetryQueue() = default;
  DeadLetterRetryQueue(const DeadLetterRetryQueue&) = delete;
  DeadLetterRetryQueue& operator=(const DeadLetterRetryQueue&) = delete;

  // Length of the dead-letter list, read under its lock.
  std::size_t dead_letter_count() const;

 private:
  std::mutex pending_mutex_;
  std::deque<PendingRetry> pending_;  // guarded by pending_mutex_

  mutable std::mutex dead_letters_mutex_;
  std::vector<PendingRetry> dead_letters_;  // guarded by dead_letters_mutex_
};

}  // namespace workflow_engine
