/*
 * Caps glibc's malloc at two arenas for the process; without glibc nothing is changed.
 */
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "main/platform/worker_heaps.h"

namespace tessaly::platform {

void limit_worker_heaps() {
#if defined(__GLIBC__)
  constexpr int kWorkerHeaps = 2;
  mallopt(M_ARENA_MAX, kWorkerHeaps);
#endif
}

}  // namespace tessaly::platform
