#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace workflow_engine {

// One throttled resource and how much of it is in use.
struct ThrottleEntry {
  std::string resource;
  std::uint32_t in_flight = 0;
  std::uint32_t limit = 0;
};

// Keeps per-resource throttles for actions that touch the machine. Nothing
// registers a throttle yet, so both stores stay empty. Thread-safe.
class SystemHardwareThrottle {
 public:
  SystemHardwareThrottle() = default;
  SystemHardwareThrottle(const SystemHardwareThrottle&) = delete;
  SystemHardwareThrottle& operator=(const SystemHardwareThrottle&) = delete;

  std::size_t throttle_count() const;

 private:
  mutable std::mutex limits_mutex_;
  std::map<std::string, ThrottleEntry> limits_;  // guarded by limits_mutex_

  std::mutex recent_mutex_;
  std::vector<ThrottleEntry> recent_;  // guarded by recent_mutex_
};

}  // namespace workflow_engine
