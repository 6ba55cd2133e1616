/*
 * Runs workflows through execute_workflow and checks both the returned result and what the run
 * leaves behind in the engine: the workflow's counter and last-run stamp, and the history entry.
 * Tests of the step chain use small engines built by the helpers here, while the others use
 * assemble_engine and its catalog workflows. The last test repeats the counting from several
 * threads.
 */
#include "engine/executor.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "engine/engine.h"
#include "engine/record_json.h"
#include "self_healing/corvane_master_facade.h"

namespace tessaly {
namespace {

using nlohmann::json;

// An engine holding only the given workflows.
EngineHandle engine_with(std::vector<Workflow> workflows) {
  // Sets up components, store and history by hand, without assemble_engine, so no catalog workflow
  // is present to affect a test.
  auto engine = std::make_shared<Engine>();
  engine->components = std::make_shared<workflow_engine::CorvaneMasterFacade>();
  engine->workflows = std::make_shared<WorkflowStore>();
  engine->history = std::make_shared<ExecutionHistory>();
  engine->workflows->register_workflows(std::move(workflows));
  return engine;
}

Workflow workflow(const std::string& id, std::vector<WorkflowNode> nodes) {
  Workflow w;
  w.id = id;
  w.nodes = std::move(nodes);
  return w;
}

// Returns a pointer into scratch, or null when the id is absent. The pointer is good until scratch
// is next changed, so a second call with the same vector ends the use of an earlier result. The
// values are a snapshot from the time of the call.
const Workflow* stored(const Engine& engine, const std::string& id,
                       std::vector<Workflow>& scratch) {
  scratch = list_workflows(engine);
  for (const auto& w : scratch) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

// The returned error must leave no trace: no history entry and no raised counter on another
// workflow.
TEST(Executor, UnknownIdIsAnErrorThatChangesNothing) {
  auto engine = assemble_engine();
  const auto result = execute_workflow(*engine, "nope", json::object());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Workflow 'nope' not found");
  EXPECT_TRUE(execution_history(*engine).empty());
  for (const auto& w : list_workflows(*engine)) EXPECT_EQ(w.execution_count, 0u);
}

TEST(Executor, ChainsEachOutputIntoTheNextInput) {
  auto engine = engine_with(
      {workflow("chain", {{"t", "Trigger", NodeType::WebhookTrigger, nullptr, 0, 0},
                          {"r", "Router", NodeType::RouterFilter, {{"threshold", 1.0}}, 0, 0},
                          {"a", "Aggregate", NodeType::Aggregator, nullptr, 0, 0}})});
  const json payload = {{"amount", 5000}};
  const auto result = execute_workflow(*engine, "chain", payload);
  ASSERT_TRUE(result.ok());
  const ExecutionResult& run = *result.value();
  ASSERT_EQ(run.steps.size(), 3u);
  EXPECT_EQ(run.steps[0].input_data->value(), payload);
  // Starts at 1 because step 0 takes the payload and has no step before it.
  for (std::size_t i = 1; i < run.steps.size(); ++i) {
    // One tree, not an equal copy.
    EXPECT_EQ(run.steps[i].input_data.get(), run.steps[i - 1].output_data.get()) << i;
  }
  // The router sees the trigger's output, which has no top-level "amount".
  EXPECT_EQ(run.steps[1].output_data->value().at("matched"), false);
  for (const auto& step : run.steps) EXPECT_EQ(step.status, "SUCCESS");
  EXPECT_EQ(run.steps[2].node_id, "a");
  EXPECT_EQ(run.steps[2].node_name, "Aggregate");
  EXPECT_TRUE(run.success);
  EXPECT_EQ(run.workflow_id, "chain");
  // The prefix exec_ takes 5 of the 37 characters, which leaves 32 for the rest of the id.
  EXPECT_EQ(run.execution_id.size(), 37u);
  EXPECT_EQ(run.execution_id.rfind("exec_", 0), 0u);
}

TEST(Executor, WorkflowWithoutNodesStillCountsAndIsRecorded) {
  auto engine = engine_with({workflow("empty", {})});
  const auto result = execute_workflow(*engine, "empty", "x");
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result.value()->steps.empty());
  // A run without steps must be written as an empty array, not as null or a missing key.
  EXPECT_EQ(json(result.value())["steps"].dump(), "[]");
  std::vector<Workflow> scratch;
  EXPECT_EQ(stored(*engine, "empty", scratch)->execution_count, 1u);
  EXPECT_EQ(execution_history(*engine).size(), 1u);
}

TEST(Executor, CountsRunsAndStampsTheLastExecution) {
  auto engine = assemble_engine();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(execute_workflow(*engine, "recipe_kb2_ecom", 1).ok());
  std::vector<Workflow> scratch;
  const Workflow* ecom = stored(*engine, "recipe_kb2_ecom", scratch);
  ASSERT_NE(ecom, nullptr);
  EXPECT_EQ(ecom->execution_count, 3u);
  ASSERT_TRUE(ecom->last_execution_utc.has_value());
  // The workflow's stamp may not be later than that of the newest history entry, which is the
  // third run.
  EXPECT_LE(*ecom->last_execution_utc, execution_history(*engine).back()->timestamp_utc);
  // This call refills scratch, so ecom must not be read after it. The zero shows that runs are
  // counted per workflow.
  EXPECT_EQ(stored(*engine, "recipe_kb1_corvane", scratch)->execution_count, 0u);
}

TEST(Executor, CatalogFirstWorkflowRoutesToTheStandardQueue) {
  auto engine = assemble_engine();
  // Even an amount this large does not match, because the router, as second step, reads the output
  // of the step before it and not this payload.
  const auto result = execute_workflow(*engine, "recipe_kb1_corvane", {{"amount", 999999}});
  ASSERT_TRUE(result.ok());
  const auto& steps = result.value()->steps;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[1].output_data->value().at("matched"), false);
  EXPECT_EQ(steps[1].output_data->value().at("routed_to"), "STANDARD_QUEUE");
  EXPECT_EQ(steps[2].output_data->value().at("dispatched_url"), "http://localhost:8080/action");
}

TEST(Executor, HistoryDropsTheFirstOfOneHundredAndOneRuns) {
  auto engine = assemble_engine();
  std::string first_id;
  for (int i = 0; i < 101; ++i) {
    const auto result = execute_workflow(*engine, "recipe_kc1_skarn", i);
    ASSERT_TRUE(result.ok());
    if (i == 0) first_id = result.value()->execution_id;
  }
  const auto history = execution_history(*engine);
  ASSERT_EQ(history.size(), 100u);
  // The payloads were 0 to 100. Dropping the oldest run removes 0, so the front entry now starts
  // from 1.
  EXPECT_EQ(history.front()->steps[0].input_data->value(), 1);
  for (const auto& entry : history) EXPECT_NE(entry->execution_id, first_id);
}

TEST(Executor, ConcurrentRunsAreEachCounted) {
  auto engine = assemble_engine();
  constexpr int kThreads = 8;
  constexpr int kRunsPerThread = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&engine, t] {
      // Even thread numbers take the first workflow and odd ones the second, so 4 of the 8 threads
      // share a counter and compete for it.
      const char* id = t % 2 == 0 ? "recipe_kb1_corvane" : "recipe_rk1_tunnel";
      for (int i = 0; i < kRunsPerThread; ++i) {
        const auto result = execute_workflow(*engine, id, {{"amount", i}});
        EXPECT_TRUE(result.ok());
        // Reads the shared lists at i = 0, 50, 100, 150 and 200, while other threads may be
        // writing to them.
        if (i % 50 == 0) {
          EXPECT_LE(execution_history(*engine).size(), 100u);
          EXPECT_EQ(list_workflows(*engine).size(), 5u);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::uint64_t total = 0;
  for (const auto& w : list_workflows(*engine)) total += w.execution_count;
  // 8 threads with 250 runs give 2000, and the first workflow gets half, 1000. A lost update would
  // make a sum fall short.
  EXPECT_EQ(total, static_cast<std::uint64_t>(kThreads * kRunsPerThread));
  std::vector<Workflow> scratch;
  EXPECT_EQ(stored(*engine, "recipe_kb1_corvane", scratch)->execution_count,
            static_cast<std::uint64_t>(kThreads / 2 * kRunsPerThread));
  EXPECT_EQ(execution_history(*engine).size(), 100u);
}

}  // namespace
}  // namespace tessaly
