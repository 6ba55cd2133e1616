#include "ui/request_buffer.h"

#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace tessaly {

namespace {

// Enough for the few connections in flight at once under steady load. The
// bound is the process's, not each thread's: the HUD runs a worker per
// processor, and spares kept per thread would hold a quarter of a megabyte
// for every processor once a flood of clients has passed.
constexpr std::size_t kSpareBuffers = 8;

class SpareBuffers {
 public:
  platform::PageBlock take() {
    std::lock_guard lock(mutex_);
    if (spares_.empty()) return nullptr;
    platform::PageBlock block = std::move(spares_.back());
    spares_.pop_back();
    return block;
  }

  // Keeps `block` when there is room; otherwise hands it back to be freed.
  platform::PageBlock give(platform::PageBlock block) {
    std::lock_guard lock(mutex_);
    if (spares_.size() >= kSpareBuffers) return block;
    spares_.push_back(std::move(block));
    return nullptr;
  }

 private:
  std::mutex mutex_;
  std::vector<platform::PageBlock> spares_;  // guarded by mutex_
};

SpareBuffers& spare_buffers() {
  static SpareBuffers spares;
  return spares;
}

}  // namespace

RequestBuffer::RequestBuffer() : bytes_(spare_buffers().take()) {
  if (bytes_) return;
  bytes_ = platform::allocate_pages(kRequestBufferSize);
  if (!bytes_) throw std::bad_alloc();
}

RequestBuffer::~RequestBuffer() {
  // A buffer not kept is released here, after the spares' lock.
  if (bytes_) bytes_ = spare_buffers().give(std::move(bytes_));
}

}  // namespace tessaly
