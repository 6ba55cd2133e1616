#include <windows.h>

#include "ui/platform/page_memory.h"

namespace tessaly::platform {

void PageRelease::operator()(char* pages) const {
  // MEM_RELEASE requires a size of 0 and frees the whole reservation.
  if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

PageBlock allocate_pages(std::size_t size) {
  void* pages = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  return PageBlock(static_cast<char*>(pages), PageRelease{size});
}

// The Windows heap gives back what it does not need by itself.
void give_back_free_heap() {}

}  // namespace tessaly::platform
