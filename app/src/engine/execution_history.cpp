#include "engine/execution_history.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/record_json.h"
#include "engine/record_size.h"

namespace tessaly {

namespace {

std::shared_ptr<const PieceText> joined_list_text(
    const std::vector<std::shared_ptr<const std::string>>& texts, std::size_t size) {
  auto joined = std::make_shared<std::string>();
  joined->reserve(size);
  *joined += '[';
  for (const auto& text : texts) {
    if (&text != &texts.front()) *joined += ',';
    *joined += *text;
  }
  *joined += ']';
  auto list = std::make_shared<PieceText>();
  list->append_kept(std::move(joined));
  return list;
}

std::shared_ptr<const PieceText> list_of_pieces(
    const std::vector<std::shared_ptr<const std::string>>& texts) {
  auto list = std::make_shared<PieceText>();
  list->append_fixed("[");
  for (const auto& text : texts) {
    if (&text != &texts.front()) list->append_fixed(",");
    list->append_kept(text);
  }
  list->append_fixed("]");
  return list;
}

}  // namespace

void ExecutionHistory::append(SharedExecutionResult result) {
  const std::size_t record_bytes = execution_result_bytes(*result);
  // All freed after the lock is released.
  Dropped dropped;
  std::shared_ptr<const PieceText> list_text;
  {
    std::lock_guard lock(mutex_);
    ++version_;
    list_text = std::move(list_text_);
    entries_.push_back({std::move(result), record_bytes, nullptr});
    bytes_ += record_bytes;
    if (entries_.size() > kHistoryLimit || bytes_ > byte_budget_) drop_excess_locked(dropped);
  }
}

// Called with the lock held.
void ExecutionHistory::drop_excess_locked(Dropped& dropped) const {
  while (entries_.size() > kHistoryLimit || (bytes_ > byte_budget_ && entries_.size() > 1)) {
    Entry& oldest = entries_.front();
    bytes_ -= oldest.record_bytes + (oldest.text ? oldest.text->size() : 0);
    dropped.add(std::move(oldest));
    entries_.pop_front();
    ++version_;
  }
}

std::shared_ptr<const std::string> ExecutionHistory::entry_text(
    const SharedExecutionResult& result) {
  {
    std::lock_guard lock(mutex_);
    if (const Entry* entry = find_locked(result); entry != nullptr && entry->text) {
      return entry->text;
    }
  }
  // Written outside the lock, with room for a run of small steps so that the
  // text is not moved as it grows.
  auto text = std::make_shared<std::string>();
  constexpr std::size_t kTextPerStep = 512;
  text->reserve(kTextPerStep * (result->steps.size() + 1));
  tessaly::append_compact(*text, *result);
  // Freed after the lock is released.
  Dropped dropped;
  std::lock_guard lock(mutex_);
  Entry* entry = find_locked(result);
  if (entry == nullptr) return text;
  keep_locked(*entry, std::move(text));
  // Another ask may have kept its copy first: this one answers with that.
  std::shared_ptr<const std::string> kept = entry->text;
  drop_excess_locked(dropped);
  return kept;
}

// Called with the lock held.
ExecutionHistory::Entry* ExecutionHistory::find_locked(const SharedExecutionResult& result) const {
  // A run asks moments after it was appended: look from the newest.
  const auto found = std::find_if(entries_.rbegin(), entries_.rend(),
                                  [&result](const Entry& entry) { return entry.result == result; });
  return found == entries_.rend() ? nullptr : &*found;
}

// Called with the lock held.
void ExecutionHistory::keep_locked(Entry& entry, std::shared_ptr<const std::string> text) const {
  if (entry.text) return;
  bytes_ += text->size();
  entry.text = std::move(text);
}

std::vector<SharedExecutionResult> ExecutionHistory::list() const {
  std::vector<SharedExecutionResult> results;
  std::lock_guard lock(mutex_);
  results.reserve(entries_.size());
  for (const Entry& entry : entries_) results.push_back(entry.result);
  return results;
}

void ExecutionHistory::append_compact(std::string& out) const { out += compact_text()->joined(); }

std::shared_ptr<const PieceText> ExecutionHistory::compact_text() const {
  {
    std::lock_guard lock(mutex_);
    if (list_text_) return list_text_;
  }
  const Snapshot snapshot = written_snapshot();
  std::vector<std::shared_ptr<const std::string>> texts;
  texts.reserve(snapshot.entries.size());
  std::size_t size = 2 + snapshot.entries.size();
  for (const Entry& entry : snapshot.entries) {
    size += entry.text->size();
    texts.push_back(entry.text);
  }
  std::shared_ptr<const PieceText> list =
      size <= kJoinedTextLimit ? joined_list_text(texts, size) : list_of_pieces(texts);
  std::lock_guard lock(mutex_);
  if (version_ == snapshot.version) list_text_ = list;
  return list;
}

ExecutionHistory::Snapshot ExecutionHistory::written_snapshot() const {
  Snapshot snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot.entries.assign(entries_.begin(), entries_.end());
    snapshot.version = version_;
  }
  // Texts are written outside the lock; two readers may both write one, and
  // either copy is the same text.
  std::vector<Entry*> unwritten;
  for (Entry& entry : snapshot.entries) {
    if (entry.text) continue;
    auto text = std::make_shared<std::string>();
    tessaly::append_compact(*text, *entry.result);
    entry.text = std::move(text);
    unwritten.push_back(&entry);
  }
  if (unwritten.empty()) return snapshot;

  // Keeping the texts may drop old entries (the budget), which changes the
  // list's version: a snapshot drawn before that is not kept as its text.
  Dropped dropped;
  std::lock_guard lock(mutex_);
  // Both lists are oldest first, and entries may have been dropped or
  // appended since the snapshot, so each is looked for after the last found.
  auto from = entries_.begin();
  for (Entry* written : unwritten) {
    const auto found = std::find_if(from, entries_.end(), [written](const Entry& entry) {
      return entry.result == written->result;
    });
    if (found == entries_.end()) continue;
    from = std::next(found);
    keep_locked(*found, written->text);
    // Another reader may have kept its copy first: the reply uses that one.
    written->text = found->text;
  }
  drop_excess_locked(dropped);
  return snapshot;
}

std::size_t ExecutionHistory::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t ExecutionHistory::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace tessaly
