#include <thread>

#include "main/platform/processors.h"

namespace tessaly::platform {

// No affinity mask to read: every processor the system reports.
std::size_t usable_processor_count() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors;
}

}  // namespace tessaly::platform
