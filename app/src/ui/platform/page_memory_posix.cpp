/*
 * Maps whole pages with anonymous mmap and frees them through the block's deleter, which carries
 * the size because munmap needs it.
 */
#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "ui/platform/page_memory.h"

namespace tessaly::platform {

void PageRelease::operator()(char* pages) const {
  if (pages != nullptr) munmap(pages, size);
}

PageBlock allocate_pages(std::size_t size) {
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // MAP_FAILED is not null, so the failure becomes an empty block here.
  if (pages == MAP_FAILED) return PageBlock(nullptr, PageRelease{size});
  return PageBlock(static_cast<char*>(pages), PageRelease{size});
}

void give_back_free_heap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace tessaly::platform
