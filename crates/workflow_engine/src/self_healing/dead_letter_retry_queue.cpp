/*
 * Counts dead letters under their own lock, without touching the pending queue's.
 */
#include "self_healing/dead_letter_retry_queue.h"

namespace workflow_engine {

std::size_t DeadLetterRetryQueue::dead_letter_count() const {
  std::lock_guard lock(dead_letters_mutex_);
  return dead_letters_.size();
}

}  // namespace workflow_engine
