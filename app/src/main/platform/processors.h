#pragma once

#include <cstddef>

namespace tessaly::platform {

// How many processors this process may run on (as nproc counts them: the
// affinity mask that taskset and container limits set, where the system has
// one), at least 1.
std::size_t usable_processor_count();

}  // namespace tessaly::platform
