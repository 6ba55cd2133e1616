#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "dispatcher/fs_watcher_organizer.h"
#include "dispatcher/local_webhook_dispatcher.h"
#include "dispatcher/system_hardware_throttle.h"
#include "scheduler/micro_cron_task_runner.h"
#include "self_healing/crash_watchdog_supervisor.h"
#include "self_healing/dead_letter_retry_queue.h"

namespace workflow_engine {

// Named automation rules kept by the facade itself; none are defined yet.
class AutomationRules {
 public:
  AutomationRules() = default;
  AutomationRules(const AutomationRules&) = delete;
  AutomationRules& operator=(const AutomationRules&) = delete;

  std::size_t rule_count() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> rules_;  // guarded by mutex_
};

// Holds the engine's background components. Immutable after construction and
// safe to share across threads; all mutable state sits behind each
// component's own locks.
struct CorvaneMasterFacade {
  // Builds every component, in member order.
  CorvaneMasterFacade();
  CorvaneMasterFacade(const CorvaneMasterFacade&) = delete;
  CorvaneMasterFacade& operator=(const CorvaneMasterFacade&) = delete;

  // Length of the dead-letter list.
  std::size_t dead_letter_count() const;

  const std::shared_ptr<LocalWebhookDispatcher> dispatcher;
  const std::shared_ptr<FsWatcherOrganizer> organizer;
  const std::shared_ptr<SystemHardwareThrottle> throttle;
  const std::shared_ptr<AutomationRules> rules;
  const std::shared_ptr<MicroCronTaskRunner> cron_runner;
  const std::shared_ptr<CrashWatchdogSupervisor> supervisor;
  const std::shared_ptr<DeadLetterRetryQueue> dead_letters;
};

}  // namespace workflow_engine
