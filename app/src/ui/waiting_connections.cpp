#include "ui/waiting_connections.h"

#include <algorithm>
#include <utility>

namespace tessaly {

namespace {

// A local HUD serves one person's browser (at most six connections per host)
// and a few scripts; 256 waiting connections are forty times that, and their
// buffers come to 16 MiB.
constexpr std::size_t kMostWaitingConnections = 256;

}  // namespace

struct WaitingConnections::Place::Entry {
  std::function<void()> close;
  bool listed = true;  // false once closed to make room
};

WaitingConnections::WaitingConnections(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)) {}

WaitingConnections::Place WaitingConnections::enter(std::function<void()> close) {
  auto entry = std::make_shared<Place::Entry>();
  entry->close = std::move(close);
  std::shared_ptr<Place::Entry> evicted;
  std::list<std::shared_ptr<Place::Entry>>::iterator at;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() >= capacity_) {
      evicted = std::move(waiting_.front());
      evicted->listed = false;
      waiting_.pop_front();
    }
    at = waiting_.insert(waiting_.end(), entry);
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
    leave();
    owner_ = std::move(other.owner_);
    at_ = other.at_;
    entry_ = std::move(other.entry_);
  }
  return *this;
}

WaitingConnections::Place::~Place() { leave(); }

void WaitingConnections::Place::leave() {
  if (!owner_) return;
  {
    std::lock_guard lock(owner_->mutex_);
    if (entry_->listed) owner_->waiting_.erase(at_);
  }
  owner_.reset();
}

std::size_t waiting_connection_capacity(std::size_t descriptor_limit) {
  if (descriptor_limit == 0) return kMostWaitingConnections;
  // Room for the process's own descriptors (standard streams, the listener,
  // the event loop's, the random source) and for connections being answered
  // without waiting.
  const std::size_t reserve = std::min<std::size_t>(descriptor_limit / 2, 64);
  return std::clamp<std::size_t>(descriptor_limit - reserve, 1, kMostWaitingConnections);
}

}  // namespace tessaly
