#include "engine/workflow_store.h"

namespace tessaly {

void WorkflowStore::register_workflows(std::vector<Workflow> workflows) {
  std::lock_guard lock(mutex_);
  for (auto& workflow : workflows) insert_locked(std::move(workflow));
}

void WorkflowStore::insert_locked(Workflow workflow) {
  Entry entry{nullptr, workflow.execution_count, workflow.last_execution_utc};
  const auto [slot, inserted] = index_.try_emplace(workflow.id, entries_.size());
  entry.definition = std::make_shared<const Workflow>(std::move(workflow));
  if (inserted) {
    entries_.push_back(std::move(entry));
  } else {
    entries_[slot->second] = std::move(entry);
  }
}

std::vector<Workflow> WorkflowStore::list() const {
  std::vector<Entry> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot = entries_;
  }
  std::vector<Workflow> workflows;
  workflows.reserve(snapshot.size());
  for (auto& entry : snapshot) {
    Workflow& copy = workflows.emplace_back(*entry.definition);
    copy.execution_count = entry.execution_count;
    copy.last_execution_utc = std::move(entry.last_execution_utc);
  }
  return workflows;
}

std::shared_ptr<const Workflow> WorkflowStore::find_definition(std::string_view id) const {
  std::lock_guard lock(mutex_);
  const auto found = index_.find(id);
  if (found == index_.end()) return nullptr;
  return entries_[found->second].definition;
}

bool WorkflowStore::record_execution(std::string_view id, std::string finished_at) {
  std::lock_guard lock(mutex_);
  const auto found = index_.find(id);
  if (found == index_.end()) return false;
  Entry& entry = entries_[found->second];
  ++entry.execution_count;
  entry.last_execution_utc = std::move(finished_at);
  return true;
}

std::size_t WorkflowStore::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace tessaly
