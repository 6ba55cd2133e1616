/*
 * Runs a stored workflow as one chain through its nodes. The definition is looked up once and held
 * for the whole run, while a single data handle passes from node to node and each step is
 * recorded. After the last node the run is counted on the store, then the finished result goes to
 * the history and the caller.
 */
#include "engine/executor.h"

#include <fmt/format.h>
#include <chrono>
#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/node_runner.h"
#include "support/generated_id.h"
#include "support/timestamp.h"

namespace tessaly {

using workflow_engine::elapsed_micros;
using Clock = std::chrono::steady_clock;

Result<SharedExecutionResult> execute_workflow(Engine& engine, std::string_view workflow_id,
                                               nlohmann::json payload) {
  // Definitions are immutable, so holding one needs no lock while nodes run.
  const std::shared_ptr<const Workflow> workflow = engine.workflows->find_definition(workflow_id);
  if (!workflow) return Error{fmt::format("Workflow '{}' not found", workflow_id), {}};

  const auto started = Clock::now();
  auto result = std::make_shared<ExecutionResult>();
  result->workflow_id = std::string(workflow_id);
  result->execution_id = workflow_engine::make_generated_id("exec_");
  // Nothing below clears this, since run_node never fails; a workflow without nodes also succeeds,
  // with an empty step list.
  result->success = true;
  result->steps.reserve(workflow->nodes.size());

  SharedStepData current = share_json(std::move(payload));
  for (const WorkflowNode& node : workflow->nodes) {
    const auto node_started = Clock::now();
    // Shares ownership of the whole definition, which outputs refer to.
    const std::shared_ptr<const WorkflowNode> held_node(workflow, &node);
    SharedStepData output = std::make_shared<const StepData>(run_node(held_node, current));
    const auto latency = elapsed_micros(node_started, Clock::now());
    StepResult& step = result->steps.emplace_back();
    step.node_id = node.id;
    step.node_name = node.name;
    step.status = "SUCCESS";
    step.latency_micros = latency;
    // Moved only after run_node has read it. The output handle then serves both this step and the
    // next one's input, and the text writers rely on that shared address to copy its text rather
    // than write it again.
    step.input_data = std::move(current);
    step.output_data = output;
    current = std::move(output);
  }
  // Includes the bookkeeping between nodes, so it can exceed the sum of the step latencies.
  result->total_latency_micros = elapsed_micros(started, Clock::now());

  engine.workflows->record_execution(workflow_id, workflow_engine::utc_timestamp_now());
  // A reading of its own, taken after the workflow's last run was recorded.
  result->timestamp_utc = workflow_engine::utc_timestamp_now();
  // Every field must be set by here, because other threads can read the result once it is
  // appended.
  SharedExecutionResult shared = std::move(result);
  engine.history->append(shared);
  return shared;
}

}  // namespace tessaly
