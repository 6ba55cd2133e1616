#include "engine/workflow_store.h"

namespace tessaly {

void WorkflowStore::register_workflows(std::vector<Workflow> workflows) {
  std::lock_guard lock(mutex_);
  for (auto& workflow : workflows) insert_locked(std::move(workflow));
}

void WorkflowStore::register_workflow(Workflow workflow) {
  std::lock_guard lock(mutex_);
  insert_locked(std::move(workflow));
}

void WorkflowStore::insert_locked(Workflow workflow) {
  const auto [slot, inserted] = index_.try_emplace(workflow.id, workflows_.size());
  if (inserted) {
    workflows_.push_back(std::move(workflow));
  } else {
    workflows_[slot->second] = std::move(workflow);
  }
}

std::vector<Workflow> WorkflowStore::list() const {
  std::lock_guard lock(mutex_);
  return workflows_;
}

std::optional<Workflow> WorkflowStore::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  const auto found = index_.find(std::string(id));
  if (found == index_.end()) return std::nullopt;
  return workflows_[found->second];
}

bool WorkflowStore::record_execution(std::string_view id, std::string finished_at) {
  std::lock_guard lock(mutex_);
  const auto found = index_.find(std::string(id));
  if (found == index_.end()) return false;
  Workflow& stored = workflows_[found->second];
  ++stored.execution_count;
  stored.last_execution_utc = std::move(finished_at);
  return true;
}

std::size_t WorkflowStore::size() const {
  std::lock_guard lock(mutex_);
  return workflows_.size();
}

}  // namespace tessaly
