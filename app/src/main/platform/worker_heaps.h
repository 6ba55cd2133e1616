#pragma once

namespace tessaly::platform {

// Called before the run time's workers start. The C library may give every
// thread a heap of its own, each keeping some hundred kilobytes resident
// once its thread has served a burst of connections: with a worker per
// processor, a many-core machine would keep megabytes after a flood of
// clients. Workers share two heaps instead; their requests allocate little.
void limit_worker_heaps();

}  // namespace tessaly::platform
