#pragma once

#include <cstddef>
#include <memory>

namespace tessaly::platform {

// Memory taken straight from the system in whole pages rather than from the
// heap, and given back to it when freed. For the connections' large request
// buffers: kept in the heap, a burst of connections held open leaves holes
// that keep the process's resident memory up long after they close.

struct PageRelease {
  std::size_t size = 0;
  void operator()(char* pages) const;
};
using PageBlock = std::unique_ptr<char[], PageRelease>;

// `size` bytes of fresh pages, or an empty block if the system has none.
PageBlock allocate_pages(std::size_t size);

// Hands the heap's free pages back to the system, where the C library
// keeps them otherwise (glibc: malloc_trim); elsewhere does nothing. Costs
// a walk of the heap: for after a burst, not for every connection.
void give_back_free_heap();

}  // namespace tessaly::platform
