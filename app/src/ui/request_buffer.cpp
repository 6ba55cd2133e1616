#include "ui/request_buffer.h"

#include <vector>

namespace tessaly {

namespace {

constexpr std::size_t kSpareBuffersPerThread = 4;

std::vector<std::unique_ptr<char[]>>& spares() {
  thread_local std::vector<std::unique_ptr<char[]>> spare_buffers;
  return spare_buffers;
}

}  // namespace

RequestBuffer::RequestBuffer() {
  auto& spare = spares();
  if (spare.empty()) {
    bytes_ = std::make_unique_for_overwrite<char[]>(kRequestBufferSize);
  } else {
    bytes_ = std::move(spare.back());
    spare.pop_back();
  }
}

RequestBuffer::~RequestBuffer() {
  auto& spare = spares();
  if (bytes_ && spare.size() < kSpareBuffersPerThread) spare.push_back(std::move(bytes_));
}

}  // namespace tessaly
