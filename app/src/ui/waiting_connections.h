#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace tessaly {

// The connections of one HUD server that wait on their peers (for the rest
// of a request, or for the peer to take its reply), at most `capacity` at a
// time. Each holds a request buffer and a descriptor, so without a bound any
// local process could take the server's memory and descriptors by opening
// connections and going quiet. When a connection must wait and every place
// is taken, the one that has waited longest is closed to make room: a new
// client is always served, and a slow client loses its place only to newer
// ones. Thread-safe; made with std::make_shared, since each place keeps it.
class WaitingConnections : public std::enable_shared_from_this<WaitingConnections> {
 public:
  explicit WaitingConnections(std::size_t capacity);
  WaitingConnections(const WaitingConnections&) = delete;
  WaitingConnections& operator=(const WaitingConnections&) = delete;

  // A waiting connection's place; given back when destroyed.
  class Place {
   public:
    Place() = default;
    Place(Place&& other) noexcept;
    Place& operator=(Place&& other) noexcept;
    ~Place();

   private:
    friend class WaitingConnections;
    struct Entry;
    Place(std::shared_ptr<WaitingConnections> owner, std::list<std::shared_ptr<Entry>>::iterator at,
          std::shared_ptr<Entry> entry);
    void leave();

    std::shared_ptr<WaitingConnections> owner_;
    std::list<std::shared_ptr<Entry>>::iterator at_;
    std::shared_ptr<Entry> entry_;
  };

  // Takes a place for a connection that `close` ends (from any thread, at
  // most once, with no lock held). When every place is taken, the longest
  // waiting connection is closed first.
  Place enter(std::function<void()> close);

  // Connections holding a place now.
  std::size_t size() const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::list<std::shared_ptr<Place::Entry>> waiting_;  // the longest waiting first
};

// How many connections a HUD server lets wait at once: 256, or fewer when
// the process may hold fewer descriptors (`descriptor_limit`, 0 when the
// system sets none), so that the server never runs out of descriptors for
// the connections it holds itself.
std::size_t waiting_connection_capacity(std::size_t descriptor_limit);

}  // namespace tessaly
