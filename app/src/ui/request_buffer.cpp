/*
 * Serves request buffers from a thread-local stack of spares and asks the system for pages only
 * when that stack is empty.
 */
#include "ui/request_buffer.h"

#include <new>
#include <vector>

namespace tessaly {

namespace {

constexpr std::size_t kSpareBuffersPerThread = 4;

std::vector<platform::PageBlock>& spares() {
  thread_local std::vector<platform::PageBlock> spare_buffers;
  return spare_buffers;
}

}  // namespace

RequestBuffer::RequestBuffer() {
  auto& spare = spares();
  if (spare.empty()) {
    bytes_ = platform::allocate_pages(kRequestBufferSize);
    if (!bytes_) throw std::bad_alloc();
  } else {
    bytes_ = std::move(spare.back());
    spare.pop_back();
  }
}

RequestBuffer::~RequestBuffer() {
  auto& spare = spares();
  // A moved-from buffer has no block to give; with four spares already kept, the block is freed
  // instead.
  if (bytes_ && spare.size() < kSpareBuffersPerThread) spare.push_back(std::move(bytes_));
}

}  // namespace tessaly
