/*
 * Keeps workflows in a vector, in registration order, with a map from id to slot. Entries are
 * never removed or moved to another slot, so a stored index stays right. Listings copy the entries
 * under the lock, which costs shared pointers and counters, and build their output after releasing
 * it. The run counters live beside the shared definition and are laid over it on output.
 */
#include "engine/workflow_store.h"

namespace tessaly {

namespace {

// Room for a run count and a timestamp beside a definition's kept text.
constexpr std::size_t kCounterBytes = 64;

}  // namespace

void WorkflowStore::register_workflows(std::vector<Workflow> workflows) {
  // Definitions are made before the lock is taken.
  std::vector<Entry> entries;
  entries.reserve(workflows.size());
  for (auto& workflow : workflows) {
    Entry& entry = entries.emplace_back();
    // The counters are copied out first, because the last line moves the workflow away.
    entry.execution_count = workflow.execution_count;
    entry.last_execution_utc = workflow.last_execution_utc;
    entry.definition = std::make_shared<const Workflow>(std::move(workflow));
  }
  std::lock_guard lock(mutex_);
  for (auto& entry : entries) insert_locked(std::move(entry));
}

// The caller holds mutex_. A new id gets the next slot, so with two entries stored it maps to 2
// and is pushed there; a known id keeps its slot, while its counters and kept text are replaced
// with the new entry's.
void WorkflowStore::insert_locked(Entry entry) {
  const auto [slot, inserted] = index_.try_emplace(entry.definition->id, entries_.size());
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

void WorkflowStore::append_compact(std::string& out) const {
  struct Live {
    std::shared_ptr<const Workflow> definition;
    std::shared_ptr<const WorkflowText> text;
    std::uint64_t execution_count;
    std::optional<std::string> last_execution_utc;
  };
  std::vector<Live> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot.reserve(entries_.size());
    for (const Entry& entry : entries_) {
      snapshot.push_back(
          {entry.definition, entry.text, entry.execution_count, entry.last_execution_utc});
    }
  }
  // A definition's text is written on the first listing, outside the lock,
  // and kept; two first listings may both write it, to the same text.
  bool written = false;
  // Starts at 2 for the brackets.
  std::size_t text_bytes = 2;
  for (Live& live : snapshot) {
    if (!live.text) {
      live.text = std::make_shared<const WorkflowText>(*live.definition);
      written = true;
    }
    text_bytes += live.text->size() + kCounterBytes;
  }
  if (written) {
    std::lock_guard lock(mutex_);
    // Slots only change by registration, which replaces the definition.
    for (std::size_t i = 0; i < entries_.size() && i < snapshot.size(); ++i) {
      // If an id was registered again meanwhile, the pointers differ and the old text isn't
      // attached to the new definition; the snapshot keeps the old one alive, so its address can't
      // be reused.
      if (entries_[i].definition == snapshot[i].definition) entries_[i].text = snapshot[i].text;
    }
  }

  out.reserve(out.size() + text_bytes);
  out += '[';
  for (const Live& live : snapshot) {
    if (&live != &snapshot.front()) out += ',';
    live.text->append(out, live.execution_count, live.last_execution_utc);
  }
  out += ']';
}

std::shared_ptr<const Workflow> WorkflowStore::find_definition(std::string_view id) const {
  std::lock_guard lock(mutex_);
  const auto found = index_.find(id);
  if (found == index_.end()) return nullptr;
  // The returned pointer keeps this definition alive even if the id is registered again.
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
