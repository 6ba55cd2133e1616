/*
 * Counts the processors in the affinity mask, or those of the hardware if no mask can be read.
 */
#include <sched.h>

#include <thread>

#include "main/platform/processors.h"

namespace tessaly::platform {

std::size_t usable_processor_count() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  // The call fails when the kernel's mask is larger than cpu_set_t.
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors;
}

}  // namespace tessaly::platform
