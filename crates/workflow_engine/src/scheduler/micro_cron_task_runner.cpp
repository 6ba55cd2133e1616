/*
 * Counts the scheduled tasks, reading the map under its mutex.
 */
#include "scheduler/micro_cron_task_runner.h"

namespace workflow_engine {

std::size_t MicroCronTaskRunner::task_count() const {
  std::lock_guard lock(tasks_mutex_);
  return tasks_.size();
}

}  // namespace workflow_engine
