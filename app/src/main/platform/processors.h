#pragma once

#include <cstddef>

namespace tessaly::platform {

// How many processors this process may run on (as nproc counts them: the
// affinity mask that taskset and container limits set, where the system has
// one), at least 1.
std::size_t usable_processor_count();

// Called before the run time's workers start. The C library may give every
// thread a heap of its own, each keeping some hundred kilobytes resident
// once its thread has served a burst of connections: with a worker per
// processor, a many-core machine would keep megabytes after a flood of
// clients. Workers share two heaps instead; their requests allocate little.
void limit_worker_heaps();

}  // namespace tessaly::platform
