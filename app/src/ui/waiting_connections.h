#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaly {

// The connections of one HUD server that wait on their peers (for the rest
// of a request, or for the peer to take its reply), at most `capacity` at a
// time. Each holds a request buffer and a descriptor, so without a bound any
// local process could take the server's memory and descriptors by opening
// connections and going quiet. When a connection must wait and every place
// is taken, the one that has waited longest is closed to make room: a new
// client is always served, and a slow client loses its place only to newer
// ones. The replies they hold are bounded the same way in bytes: each
// connection's own bytes, and every text shared with a store or other
// replies counted once, however many hold it. Thread-safe; made with
// std::make_shared, since each place keeps it.
class WaitingConnections : public std::enable_shared_from_this<WaitingConnections> {
 public:
  // What waiting replies may hold together: as much as the history may
  // hold, the largest thing a reply shares. Readers of the history as it
  // stands always fit; readers of older lists go first once runs replace
  // much of it.
  static constexpr std::size_t kMostReplyBytes = 32 * 1024 * 1024;

  // What one waiting connection's reply keeps alive.
  struct HeldReply {
    std::size_t own_bytes = 0;
    std::vector<std::shared_ptr<const std::string>> shared;
  };

  explicit WaitingConnections(std::size_t capacity, std::size_t byte_capacity = kMostReplyBytes);
  WaitingConnections(const WaitingConnections&) = delete;
  WaitingConnections& operator=(const WaitingConnections&) = delete;

  // A waiting connection's place; given back when destroyed.
  class Place {
   public:
    Place() = default;
    Place(Place&& other) noexcept;
    Place& operator=(Place&& other) noexcept;
    ~Place();

    // Counts what the connection's reply keeps alive (replacing what was
    // counted before). When waiting replies then hold more than their
    // bound, the longest waiting others are closed until they fit.
    void hold(HeldReply reply);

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

  // Once this many have waited at once and all have gone, the heap's free
  // pages go back to the system: a burst of slow clients leaves the heap
  // with holes that would keep the process's memory up long after.
  static constexpr std::size_t kBurstToGiveBack = 64;

  // Connections holding a place now, and the bytes their replies hold.
  std::size_t size() const;
  std::size_t held_bytes() const;

 private:
  using EntryList = std::list<std::shared_ptr<Place::Entry>>;
  void hold(const std::shared_ptr<Place::Entry>& entry, HeldReply reply);
  // Called with the lock held. Counting only: the texts are let go by
  // whoever holds the HeldReply, after the lock.
  void count_locked(const HeldReply& reply);
  void release_locked(const HeldReply& reply);
  std::shared_ptr<Place::Entry> evict_locked(EntryList::iterator at);

  const std::size_t capacity_;
  const std::size_t byte_capacity_;
  mutable std::mutex mutex_;
  // Guarded by mutex_.
  EntryList waiting_;  // the longest waiting first
  std::unordered_map<const std::string*, std::size_t> shared_holders_;
  std::size_t held_bytes_ = 0;
  std::size_t most_waiting_ = 0;  // since the heap was last given back
};

// How many connections a HUD server lets wait at once: 256, or fewer when
// the process may hold fewer descriptors (`descriptor_limit`, 0 when the
// system sets none) beside the `descriptors_in_use` it holds already, so
// that a descriptor is always left to accept a connection with while every
// place is taken: the longest waiting one is closed only when a new one
// must wait, and a new one cannot come without a descriptor.
std::size_t waiting_connection_capacity(std::size_t descriptor_limit,
                                        std::size_t descriptors_in_use);

}  // namespace tessaly
