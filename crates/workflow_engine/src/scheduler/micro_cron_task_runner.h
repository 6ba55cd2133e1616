#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace workflow_engine {

// A workflow run on a cron schedule.
struct ScheduledTask {
  std::string workflow_id;
  std::string cron_expression;
};

// Holds scheduled tasks and a log of their runs. The runner has no timer of
// its own and nothing schedules tasks yet, so both stores stay empty.
// Thread-safe.
class MicroCronTaskRunner {
 public:
  MicroCronTaskRunner() = default;
  MicroCronTaskRunner(const MicroCronTaskRunner&) = delete;
  MicroCronTaskRunner& operator=(const MicroCronTaskRunner&) = delete;

  std::size_t task_count() const;

 private:
  mutable std::mutex tasks_mutex_;
  std::map<std::string, ScheduledTask> tasks_;  // guarded by tasks_mutex_

  std::mutex run_log_mutex_;
  std::vector<std::string> run_log_;  // guarded by run_log_mutex_
};

}  // namespace workflow_engine
