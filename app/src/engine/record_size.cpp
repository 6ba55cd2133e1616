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

constexpr std::size_t text_bytes(const std::string& text) {
  return JsonTreeCost::text_bytes(text.size());
}

std::size_t step_data_bytes(const StepData& data) {
  // Plain data owns its tree; a node's output only points into its
  // definition and at the step data it passes on, counted where it is held.
  return shared_block_bytes<StepData>() +
         (data.is_plain() ? json_tree_bytes(data.plain_value()) - JsonTreeCost::kValue : 0);
}

}  // namespace

std::size_t execution_result_bytes(const ExecutionResult& result) {
  std::size_t bytes = shared_block_bytes<ExecutionResult>() + text_bytes(result.workflow_id) +
                      text_bytes(result.execution_id) + text_bytes(result.timestamp_utc) +
                      result.steps.capacity() * sizeof(StepResult);
  const StepData* previous_output = nullptr;
  for (const StepResult& step : result.steps) {
    bytes += text_bytes(step.node_id) + text_bytes(step.node_name) + text_bytes(step.status);
    // A step's input is the step before's output, held once.
    if (step.input_data.get() != previous_output) bytes += step_data_bytes(*step.input_data);
    bytes += step_data_bytes(*step.output_data);
    previous_output = step.output_data.get();
  }
  return bytes;
}

}  // namespace tessaly
