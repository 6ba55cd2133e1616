#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace workflow_engine {

// A supervised worker and how often it was restarted.
struct SupervisedChild {
  std::string name;
  std::uint32_t restarts = 0;
};

// One-for-one crash watchdog: restarts a supervised worker that fails. The
// engine runs no workers of its own, so both stores stay empty. Thread-safe.
class CrashWatchdogSupervisor {
 public:
  CrashWatchdogSupervisor() = default;
  CrashWatchdogSupervisor(const CrashWatchdogSupervisor&) = delete;
  CrashWatchdogSupervisor& operator=(const CrashWatchdogSupervisor&) = delete;

  std::size_t child_count() const;

 private:
  mutable std::mutex children_mutex_;
  std::map<std::string, SupervisedChild> children_;  // guarded by children_mutex_

  std::mutex crash_log_mutex_;
  std::vector<std::string> crash_log_;  // guarded by crash_log_mutex_
};

}  // namespace workflow_engine
