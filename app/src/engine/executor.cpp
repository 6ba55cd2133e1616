#include "engine/executor.h"

#include <chrono>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/node_runner.h"
#include "support/generated_id.h"
#include "support/timestamp.h"

namespace tessaly {

using workflow_engine::elapsed_micros;
using Clock = std::chrono::steady_clock;

Result<ExecutionResult> execute_workflow(Engine& engine, std::string_view workflow_id,
                                         nlohmann::json payload) {
  // A private copy: the store lock is released before any node runs.
  std::optional<Workflow> workflow = engine.workflows->find(workflow_id);
  if (!workflow) return Error{fmt::format("Workflow '{}' not found", workflow_id), {}};

  const auto started = Clock::now();
  ExecutionResult result;
  result.workflow_id = std::string(workflow_id);
  result.execution_id = workflow_engine::make_generated_id("exec_");
  result.success = true;
  result.steps.reserve(workflow->nodes.size());

  nlohmann::json current = std::move(payload);
  for (const WorkflowNode& node : workflow->nodes) {
    const auto node_started = Clock::now();
    nlohmann::json output = run_node(node, current);
    const auto latency = elapsed_micros(node_started, Clock::now());
    result.steps.push_back(
        StepResult{node.id, node.name, "SUCCESS", latency, std::move(current), output});
    current = std::move(output);
  }
  result.total_latency_micros = elapsed_micros(started, Clock::now());

  engine.workflows->record_execution(workflow_id, workflow_engine::utc_timestamp_now());
  result.timestamp_utc = workflow_engine::utc_timestamp_now();
  engine.history->append(result);
  return result;
}

}  // namespace tessaly
