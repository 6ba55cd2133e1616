#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "ui/platform/page_memory.h"

namespace tessaly {

// The most of a request that is ever looked at; later bytes stay unread.
inline constexpr std::size_t kRequestBufferSize = 65'536;

// One connection's 65,536-byte request buffer, in pages of its own rather
// than in the heap (see page_memory.h). A few buffers are kept for reuse
// by the whole process, so that most connections make no system call for
// theirs. Contents are not cleared between uses; only the bytes a read
// delivered are ever looked at. Owned by one connection; movable, not
// copyable.
class RequestBuffer {
 public:
  // Takes a spare buffer, or allocates one; throws std::bad_alloc if the
  // system has no memory for it.
  RequestBuffer();
  // Gives the buffer to the spares, or frees it when they are full.
  ~RequestBuffer();
  RequestBuffer(RequestBuffer&&) noexcept = default;
  RequestBuffer& operator=(RequestBuffer&&) = delete;
  RequestBuffer(const RequestBuffer&) = delete;
  RequestBuffer& operator=(const RequestBuffer&) = delete;

  std::span<char> bytes() const { return {bytes_.get(), kRequestBufferSize}; }

 private:
  platform::PageBlock bytes_;
};

}  // namespace tessaly
