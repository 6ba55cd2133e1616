#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/records.h"

namespace tessaly {

// The results of the latest executions, oldest first, at most kHistoryLimit.
// Thread-safe: each operation holds the history lock for one list operation.
// Entries are immutable and shared with whoever else holds them.
class ExecutionHistory {
 public:
  static constexpr std::size_t kHistoryLimit = 100;
  // The longest compact text of one entry that is kept once written; longer
  // ones (large payloads) are written again on every read. The entries'
  // texts, and the list's text joined from them, each add at most
  // kHistoryLimit times this to the history's memory.
  static constexpr std::size_t kKeptTextLimit = 64 * 1024;

  ExecutionHistory() = default;
  ExecutionHistory(const ExecutionHistory&) = delete;
  ExecutionHistory& operator=(const ExecutionHistory&) = delete;

  // Appends `result`, dropping the oldest entry once the limit is passed.
  void append(SharedExecutionResult result);

  // Keeps `text`, the compact text of `result` written by whoever ran it,
  // as that entry's text, so that no read has to write it again. Ignored once
  // the entry has been dropped, when it already has a text, or when the text
  // is longer than kKeptTextLimit.
  void keep_text(const SharedExecutionResult& result, std::shared_ptr<const std::string> text);

  // Every entry, oldest first.
  std::vector<SharedExecutionResult> list() const;

  // Appends every entry, oldest first, as one JSON array in compact text
  // with sorted keys: the text append_compact writes for list(). A stored
  // result never changes, so each entry's text is written on the first read
  // and kept for the following ones.
  void append_compact(std::string& out) const;

  // The text append_compact writes, shared with every reader until the next
  // append: a run of reads without runs between them writes it once. Kept
  // only while every entry's text is kept, which bounds its size.
  std::shared_ptr<const std::string> compact_text() const;

  std::size_t size() const;

 private:
  struct Entry {
    SharedExecutionResult result;
    std::shared_ptr<const std::string> compact_text;  // null until first read
  };

  // Appends the list's text; says whether every entry's text is now kept,
  // and which version of the list it wrote.
  struct Written {
    bool all_kept = true;
    std::uint64_t version = 0;
  };
  Written write_compact(std::string& out) const;
  void keep_texts(const std::vector<Entry>& written) const;

  mutable std::mutex mutex_;
  // Guarded by mutex_. Texts fill in on reads; `version_` counts appends.
  mutable std::deque<Entry> entries_;
  mutable std::shared_ptr<const std::string> list_text_;
  std::uint64_t version_ = 0;
};

}  // namespace tessaly
