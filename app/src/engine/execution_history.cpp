#include "engine/execution_history.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/record_json.h"

namespace tessaly {

void ExecutionHistory::append(SharedExecutionResult result) {
  // Both freed after the lock is released.
  Entry dropped;
  std::shared_ptr<const std::string> list_text;
  {
    std::lock_guard lock(mutex_);
    ++version_;
    list_text = std::move(list_text_);
    entries_.push_back({std::move(result), nullptr});
    if (entries_.size() > kHistoryLimit) {
      dropped = std::move(entries_.front());
      entries_.pop_front();
      if (dropped.compact_text) kept_text_bytes_ -= dropped.compact_text->size();
    }
  }
}

void ExecutionHistory::keep_text(const SharedExecutionResult& result,
                                 std::shared_ptr<const std::string> text) {
  std::lock_guard lock(mutex_);
  // The entry was appended moments ago: look from the newest.
  const auto found = std::find_if(entries_.rbegin(), entries_.rend(),
                                  [&result](const Entry& entry) { return entry.result == result; });
  if (found != entries_.rend()) (void)keep_locked(*found, std::move(text));
}

// Called with the lock held.
bool ExecutionHistory::keep_locked(Entry& entry, std::shared_ptr<const std::string> text) const {
  if (entry.compact_text) return true;
  if (text->size() > kept_text_budget_ - kept_text_bytes_) return false;
  kept_text_bytes_ += text->size();
  entry.compact_text = std::move(text);
  return true;
}

std::vector<SharedExecutionResult> ExecutionHistory::list() const {
  std::vector<SharedExecutionResult> results;
  std::lock_guard lock(mutex_);
  results.reserve(entries_.size());
  for (const Entry& entry : entries_) results.push_back(entry.result);
  return results;
}

void ExecutionHistory::append_compact(std::string& out) const { (void)write_compact(out); }

std::shared_ptr<const std::string> ExecutionHistory::compact_text() const {
  {
    std::lock_guard lock(mutex_);
    if (list_text_) return list_text_;
  }
  auto text = std::make_shared<std::string>();
  const Written written = write_compact(*text);
  std::shared_ptr<const std::string> shared = std::move(text);
  if (written.all_kept) {
    std::lock_guard lock(mutex_);
    if (version_ == written.version) list_text_ = shared;
  }
  return shared;
}

ExecutionHistory::Written ExecutionHistory::write_compact(std::string& out) const {
  Written result;
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    entries.assign(entries_.begin(), entries_.end());
    result.version = version_;
  }
  // Texts are written outside the lock; two readers may both write one, and
  // either copy is the same text.
  std::vector<Entry> written;
  // Kept texts are most of the reply: sized at once, the reply is never
  // copied while it grows.
  std::size_t kept_bytes = 0;
  for (const Entry& entry : entries) {
    if (entry.compact_text) kept_bytes += entry.compact_text->size() + 1;
  }
  out.reserve(out.size() + kept_bytes + 2);
  out += '[';
  for (const Entry& entry : entries) {
    if (&entry != &entries.front()) out += ',';
    if (entry.compact_text) {
      out += *entry.compact_text;
      continue;
    }
    const std::size_t start = out.size();
    tessaly::append_compact(out, *entry.result);
    if (out.size() - start <= kept_text_budget_) {
      written.push_back({entry.result, std::make_shared<const std::string>(out, start)});
    } else {
      result.all_kept = false;
    }
  }
  out += ']';
  if (!written.empty() && !keep_texts(written)) result.all_kept = false;
  return result;
}

// Both lists are oldest first; entries may have been dropped or appended
// since `written` was drawn, so each is looked for after the last one found.
bool ExecutionHistory::keep_texts(const std::vector<Entry>& written) const {
  bool all_kept = true;
  std::lock_guard lock(mutex_);
  auto from = entries_.begin();
  for (const Entry& text : written) {
    const auto found = std::find_if(
        from, entries_.end(), [&text](const Entry& entry) { return entry.result == text.result; });
    if (found == entries_.end()) continue;
    all_kept = keep_locked(*found, text.compact_text) && all_kept;
    from = std::next(found);
  }
  return all_kept;
}

std::size_t ExecutionHistory::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace tessaly
