#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/records.h"
#include "engine/workflow_text.h"

namespace tessaly {

// The workflows the engine can run, keyed by id. Lists come out in
// registration order, the same within a run and from run to run.
// Thread-safe: every operation takes the store lock for one short map
// operation. A workflow's definition never changes once registered, so it is
// shared immutably and only its run counters are updated in place; copies
// are made after the lock is released.
class WorkflowStore {
 public:
  WorkflowStore() = default;
  WorkflowStore(const WorkflowStore&) = delete;
  WorkflowStore& operator=(const WorkflowStore&) = delete;

  // Inserts each workflow under its id, under one hold of the lock. A
  // workflow whose id is already stored replaces the stored one in place.
  void register_workflows(std::vector<Workflow> workflows);

  // Copies of every stored workflow, in registration order.
  std::vector<Workflow> list() const;

  // Appends every stored workflow, in registration order, as one JSON array
  // in compact text with sorted keys: the text append_compact writes for
  // list(), without copying the definitions (each one's text is written on
  // the first listing and kept).
  void append_compact(std::string& out) const;

  // The definition stored under `id` (byte-for-byte match), or null. Its
  // run counters are those it was registered with; see list() for live ones.
  std::shared_ptr<const Workflow> find_definition(std::string_view id) const;

  // Counts one completed execution of `id` at `finished_at`; false if `id`
  // is not stored.
  bool record_execution(std::string_view id, std::string finished_at);

  std::size_t size() const;

 private:
  // Lets lookups by string_view skip building a std::string key.
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };

  struct Entry {
    std::shared_ptr<const Workflow> definition;
    // The definition's text, written on the first listing and kept.
    mutable std::shared_ptr<const WorkflowText> text;
    std::uint64_t execution_count = 0;
    std::optional<std::string> last_execution_utc;
  };

  void insert_locked(Entry entry);

  mutable std::mutex mutex_;
  // Both guarded by mutex_. `index_` maps an id to its slot in `entries_`.
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> index_;
};

}  // namespace tessaly
