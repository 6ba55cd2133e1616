/*
 * Creates the seven background components once, each behind its own shared_ptr, and answers a
 * count by asking the component that owns the data, which reads it under its own lock.
 */
#include "self_healing/corvane_master_facade.h"

namespace workflow_engine {

std::size_t AutomationRules::rule_count() const {
  std::lock_guard lock(mutex_);
  return rules_.size();
}

// The pointers are const members, so this list is the one place that can set them.
CorvaneMasterFacade::CorvaneMasterFacade()
    : dispatcher(std::make_shared<LocalWebhookDispatcher>()),
      organizer(std::make_shared<FsWatcherOrganizer>()),
      throttle(std::make_shared<SystemHardwareThrottle>()),
      rules(std::make_shared<AutomationRules>()),
      cron_runner(std::make_shared<MicroCronTaskRunner>()),
      supervisor(std::make_shared<CrashWatchdogSupervisor>()),
      dead_letters(std::make_shared<DeadLetterRetryQueue>()) {}

std::size_t CorvaneMasterFacade::dead_letter_count() const {
  return dead_letters->dead_letter_count();
}

}  // namespace workflow_engine
