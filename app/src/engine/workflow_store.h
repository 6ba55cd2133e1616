#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/records.h"

namespace tessaly {

// The workflows the engine can run, keyed by id. Lists come out in
// registration order, the same within a run and from run to run.
// Thread-safe: every operation takes the store lock for one short map
// operation and the copy it makes.
class WorkflowStore {
 public:
  WorkflowStore() = default;
  WorkflowStore(const WorkflowStore&) = delete;
  WorkflowStore& operator=(const WorkflowStore&) = delete;

  // Inserts each workflow under its id, under one hold of the lock. A
  // workflow whose id is already stored replaces the stored one in place.
  void register_workflows(std::vector<Workflow> workflows);
  void register_workflow(Workflow workflow);

  // Copies of every stored workflow, in registration order.
  std::vector<Workflow> list() const;

  // A copy of the workflow stored under `id` (byte-for-byte match), if any.
  std::optional<Workflow> find(std::string_view id) const;

  // Counts one completed execution of `id` at `finished_at`; false if `id`
  // is not stored.
  bool record_execution(std::string_view id, std::string finished_at);

  std::size_t size() const;

 private:
  void insert_locked(Workflow workflow);

  mutable std::mutex mutex_;
  // Both guarded by mutex_. `index_` maps an id to its slot in `workflows_`.
  std::vector<Workflow> workflows_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace tessaly
