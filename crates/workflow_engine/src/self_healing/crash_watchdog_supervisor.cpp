/*
 * Counts supervised children under children_mutex_; the crash log has a separate lock.
 */
#include "self_healing/crash_watchdog_supervisor.h"

namespace workflow_engine {

std::size_t CrashWatchdogSupervisor::child_count() const {
  std::lock_guard lock(children_mutex_);
  return children_.size();
}

}  // namespace workflow_engine
