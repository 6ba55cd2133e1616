#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/records.h"
#include "text/piece_text.h"

namespace tessaly {

// The results of the latest executions, oldest first: at most kHistoryLimit
// of them, holding at most a byte budget together. Thread-safe: each
// operation holds the history lock for one list operation. Entries are
// immutable and shared with whoever else holds them.
class ExecutionHistory {
 public:
  static constexpr std::size_t kHistoryLimit = 100;
  // What the entries may hold together: their records (as
  // execution_result_bytes estimates them) and the compact texts kept for
  // them. Ordinary runs hold a few kilobytes, so a hundred of them fit many
  // times over; runs with payloads of megabytes push the oldest out sooner.
  // The newest entry stays even when it alone is larger.
  static constexpr std::size_t kByteBudget = 32 * 1024 * 1024;
  // The list's text is kept joined in one piece up to this size, for
  // readers that write it in one go; a larger list is handed out as the
  // entries' own kept texts, so that no reader ever copies them.
  static constexpr std::size_t kJoinedTextLimit = 1024 * 1024;

  explicit ExecutionHistory(std::size_t byte_budget = kByteBudget) : byte_budget_(byte_budget) {}
  ExecutionHistory(const ExecutionHistory&) = delete;
  ExecutionHistory& operator=(const ExecutionHistory&) = delete;

  // Appends `result`, dropping the oldest entries past the limit or the
  // budget.
  void append(SharedExecutionResult result);

  // The compact text of `result` (append_compact's), the one kept as its
  // entry's: written on the first ask or list read and kept, counted against
  // the budget like the record. A run no longer held is written afresh and
  // not kept.
  std::shared_ptr<const std::string> entry_text(const SharedExecutionResult& result);

  // Every entry, oldest first.
  std::vector<SharedExecutionResult> list() const;

  // Appends every entry, oldest first, as one JSON array in compact text
  // with sorted keys: the text append_compact writes for list().
  void append_compact(std::string& out) const;

  // The same text, shared with every reader until the list next changes: a
  // run of reads without runs between them writes it once. Each entry's
  // text is written on the first read (or entry_text) and kept.
  std::shared_ptr<const PieceText> compact_text() const;

  std::size_t size() const;
  // What the entries hold now, against the budget.
  std::size_t bytes() const;

 private:
  struct Entry {
    SharedExecutionResult result;
    std::size_t record_bytes = 0;
    std::shared_ptr<const std::string> text;  // its compact text; null until written
  };
  // Entries taken out under the lock, freed once it is released. Nearly
  // every append drops exactly one, which needs no list.
  struct Dropped {
    Entry first;
    std::vector<Entry> more;
    void add(Entry entry) {
      if (!first.result) {
        first = std::move(entry);
      } else {
        more.push_back(std::move(entry));
      }
    }
  };

  // The entries as they stand, with every text written and kept.
  struct Snapshot {
    std::vector<Entry> entries;
    std::uint64_t version = 0;
  };
  Snapshot written_snapshot() const;

  // Called with the lock held. Keeping a text may take the entries past
  // the budget; dropping the excess puts what it drops in `dropped`.
  void keep_locked(Entry& entry, std::shared_ptr<const std::string> text) const;
  // The entry of `result`, looked for from the newest; null once dropped.
  Entry* find_locked(const SharedExecutionResult& result) const;
  void drop_excess_locked(Dropped& dropped) const;

  const std::size_t byte_budget_;
  mutable std::mutex mutex_;
  // Guarded by mutex_. Texts fill in on reads and asks; `bytes_`
  // is the sum of the entries' records and texts; `version_` counts every
  // change to the list of entries.
  mutable std::deque<Entry> entries_;
  mutable std::size_t bytes_ = 0;
  mutable std::uint64_t version_ = 0;
  mutable std::shared_ptr<const PieceText> list_text_;
};

}  // namespace tessaly
