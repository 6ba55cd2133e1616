#include "main/platform/worker_heaps.h"

namespace tessaly::platform {

// Elsewhere (the Windows process heap) the heaps are left as they are.
void limit_worker_heaps() {}

}  // namespace tessaly::platform
