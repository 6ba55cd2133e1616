#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace tessaly {

// The most of a request that is ever looked at; later bytes stay unread.
inline constexpr std::size_t kRequestBufferSize = 65'536;

// One connection's 65,536-byte request buffer. Buffers are kept for reuse
// by each thread (a few at most): a block this large makes every free()
// consolidate the allocator's free lists, which costs more than the rest of
// a small request's parsing. Contents are not cleared between uses; only the
// bytes a read delivered are ever looked at. Owned by one connection; not
// copyable.
class RequestBuffer {
 public:
  // Takes a spare buffer of the calling thread, or allocates one.
  RequestBuffer();
  // Gives the buffer to the spares of the thread it ends on.
  ~RequestBuffer();
  RequestBuffer(const RequestBuffer&) = delete;
  RequestBuffer& operator=(const RequestBuffer&) = delete;

  std::span<char> bytes() const { return {bytes_.get(), kRequestBufferSize}; }

 private:
  std::unique_ptr<char[]> bytes_;
};

}  // namespace tessaly
