/*
 * Bounds how many connections may wait and how many bytes their replies keep alive, closing the
 * longest waiting ones when a bound is passed. enter appends an entry to a list in arrival order
 * and returns a Place, which takes the entry out again when destroyed. Place::hold reports what a
 * reply keeps alive, and count_locked and release_locked keep the byte total in step with the
 * listed entries. The list and the totals change under one mutex, while close callbacks run after
 * it is released.
 */
#include "ui/waiting_connections.h"

#include "ui/platform/page_memory.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tessaly {

namespace {

// A local HUD serves one person's browser (at most six connections per host)
// and a few scripts; 256 waiting connections are forty times that, and their
// buffers come to 16 MiB.
constexpr std::size_t kMostWaitingConnections = 256;

}  // namespace

// Shared by the list and the Place, so it outlives its eviction for as long as the Place still
// refers to it.
struct WaitingConnections::Place::Entry {
  std::function<void()> close;
  bool listed = true;  // false once closed to make room
  HeldReply held;
};

// At least one place is needed: with a capacity of 0, enter would evict from an empty list.
WaitingConnections::WaitingConnections(std::size_t capacity, std::size_t byte_capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)), byte_capacity_(byte_capacity) {}

// Called with the lock held.
std::shared_ptr<WaitingConnections::Place::Entry> WaitingConnections::evict_locked(
    EntryList::iterator at) {
  std::shared_ptr<Place::Entry> evicted = std::move(*at);
  evicted->listed = false;
  release_locked(evicted->held);
  waiting_.erase(at);
  return evicted;
}

void WaitingConnections::count_locked(const HeldReply& reply) {
  held_bytes_ += reply.own_bytes;
  for (const auto& text : reply.shared) {
    // Keyed by address: two replies sharing one 1000-byte string add 1000 bytes once, but equal
    // texts in separate strings count twice.
    if (shared_holders_[text.get()]++ == 0) held_bytes_ += text->size();
  }
}

void WaitingConnections::release_locked(const HeldReply& reply) {
  held_bytes_ -= reply.own_bytes;
  for (const auto& text : reply.shared) {
    const auto found = shared_holders_.find(text.get());
    if (--found->second == 0) {
      held_bytes_ -= text->size();
      shared_holders_.erase(found);
    }
  }
}

void WaitingConnections::hold(const std::shared_ptr<Place::Entry>& entry, HeldReply reply) {
  // Closed, and the replies let go, after the lock.
  std::vector<std::shared_ptr<Place::Entry>> evicted;
  HeldReply replaced;
  {
    std::lock_guard lock(mutex_);
    // An evicted entry's bytes were already released, so counting a late reply would leave them in
    // the total for good.
    if (!entry->listed) return;
    release_locked(entry->held);
    replaced = std::move(entry->held);
    entry->held = std::move(reply);
    count_locked(entry->held);
    for (auto at = waiting_.begin(); held_bytes_ > byte_capacity_ && at != waiting_.end();) {
      // The caller's own entry is skipped, so a reply larger than the whole bound stays, with the
      // others closed around it.
      if (*at == entry) {
        ++at;
        continue;
      }
      const auto next = std::next(at);
      evicted.push_back(evict_locked(at));
      at = next;
    }
  }
  // Called without the lock, since a callback that destroys its Place would lock mutex_ again in
  // leave.
  for (const auto& closed : evicted) closed->close();
}

std::size_t WaitingConnections::held_bytes() const {
  std::lock_guard lock(mutex_);
  return held_bytes_;
}

WaitingConnections::Place WaitingConnections::enter(std::function<void()> close) {
  auto entry = std::make_shared<Place::Entry>();
  entry->close = std::move(close);
  std::shared_ptr<Place::Entry> evicted;
  std::list<std::shared_ptr<Place::Entry>>::iterator at;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() >= capacity_) evicted = evict_locked(waiting_.begin());
    at = waiting_.insert(waiting_.end(), entry);
    most_waiting_ = std::max(most_waiting_, waiting_.size());
  }
  if (evicted) evicted->close();
  return Place(shared_from_this(), at, std::move(entry));
}

std::size_t WaitingConnections::size() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

WaitingConnections::Place::Place(std::shared_ptr<WaitingConnections> owner,
                                 std::list<std::shared_ptr<Entry>>::iterator at,
                                 std::shared_ptr<Entry> entry)
    : owner_(std::move(owner)), at_(at), entry_(std::move(entry)) {}

WaitingConnections::Place::Place(Place&& other) noexcept
    : owner_(std::move(other.owner_)), at_(other.at_), entry_(std::move(other.entry_)) {}

WaitingConnections::Place& WaitingConnections::Place::operator=(Place&& other) noexcept {
  if (this != &other) {
    // Gives back the place held so far before taking over the other; otherwise its entry would
    // stay listed with no owner.
    leave();
    owner_ = std::move(other.owner_);
    at_ = other.at_;
    entry_ = std::move(other.entry_);
  }
  return *this;
}

WaitingConnections::Place::~Place() { leave(); }

void WaitingConnections::Place::hold(HeldReply reply) {
  if (owner_) owner_->hold(entry_, std::move(reply));
}

void WaitingConnections::Place::leave() {
  if (!owner_) return;
  bool burst_over = false;
  {
    std::lock_guard lock(owner_->mutex_);
    // After an eviction at_ points to an erased node, so it may be used only while the entry is
    // listed.
    if (entry_->listed) {
      owner_->release_locked(entry_->held);
      owner_->waiting_.erase(at_);
    }
    if (owner_->waiting_.empty() && owner_->most_waiting_ >= kBurstToGiveBack) {
      owner_->most_waiting_ = 0;
      burst_over = true;
    }
  }
  // Done after the lock's scope, because this may be the last reference to the object that
  // contains the mutex.
  owner_.reset();
  if (burst_over) platform::give_back_free_heap();
}

std::size_t waiting_connection_capacity(std::size_t descriptor_limit,
                                        std::size_t descriptors_in_use) {
  if (descriptor_limit == 0) return kMostWaitingConnections;
  // Room for the process's own descriptors (standard streams, the listener,
  // the event loop's, the random source) and one to accept with, and for
  // connections being answered without waiting when the limit allows.
  const std::size_t reserve =
      std::max(std::min<std::size_t>(descriptor_limit / 2, 64), descriptors_in_use + 1);
  // Also keeps the unsigned subtraction below from wrapping. With a limit of 100 and 10 in use,
  // the reserve is max(50, 11) = 50, which leaves 50 places; with a limit of 20 and 30 in use, one
  // place remains.
  if (reserve >= descriptor_limit) return 1;
  return std::clamp<std::size_t>(descriptor_limit - reserve, 1, kMostWaitingConnections);
}

}  // namespace tessaly
