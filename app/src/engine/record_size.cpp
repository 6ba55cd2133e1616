#include "engine/record_size.h"

#include <nlohmann/json.hpp>

#include "text/json_tree_size.h"

namespace tessaly {

namespace {

// A make_shared block: the object, its control block and the chunk header.
template <typename T>
constexpr std::size_t shared_block_bytes() {
  return (sizeof(T) + 16 + 8 + 15) / 16 * 16;
}

// What each step holds beyond its slot in the steps: its output's block,
// and its node's id and name, copied from the definition, priced as the
// catalog's longest (up to 31 bytes each).
constexpr std::size_t kStepBytes =
    shared_block_bytes<StepData>() + 2 * JsonTreeCost::text_bytes(31);

}  // namespace

std::size_t execution_result_bytes(const ExecutionResult& result) {
  std::size_t bytes =
      shared_block_bytes<ExecutionResult>() + JsonTreeCost::text_bytes(result.workflow_id.size()) +
      JsonTreeCost::text_bytes(result.execution_id.size()) +
      JsonTreeCost::text_bytes(result.timestamp_utc.size()) +
      result.steps.capacity() * sizeof(StepResult) + result.steps.size() * kStepBytes;
  // Each step's input is the step before's output, but the first's: the
  // run's payload, the one tree the record holds of its own. Outputs only
  // point into the definition and at the data they pass on.
  if (!result.steps.empty()) {
    const StepData& payload = *result.steps.front().input_data;
    bytes += shared_block_bytes<StepData>();
    if (payload.is_plain()) bytes += json_tree_bytes(payload.plain_value()) - JsonTreeCost::kValue;
  }
  return bytes;
}

}  // namespace tessaly
