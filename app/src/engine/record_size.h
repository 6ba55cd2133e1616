#pragma once

#include <cstddef>

#include "engine/records.h"

namespace tessaly {

// The heap an execution result holds, estimated: the record, its steps
// (their node names priced as the catalog's longest) and the value tree only
// it holds, its payload, shared by the steps, as json_tree_bytes counts it.
// Definitions its outputs refer to are the store's and are not counted.
// Walks the payload once.
std::size_t execution_result_bytes(const ExecutionResult& result);

}  // namespace tessaly
