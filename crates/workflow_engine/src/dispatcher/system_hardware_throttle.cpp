/*
 * Counts the throttle entries, reading the map under its mutex.
 */
#include "dispatcher/system_hardware_throttle.h"

namespace workflow_engine {

std::size_t SystemHardwareThrottle::throttle_count() const {
  std::lock_guard lock(limits_mutex_);
  return limits_.size();
}

}  // namespace workflow_engine
