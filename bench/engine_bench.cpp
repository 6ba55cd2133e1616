/*
 * Times the engine in process with Google Benchmark: a workflow run, the writing of a run's result
 * as text, the telemetry snapshot and the workflow list. Each benchmark gets its engine or result
 * before its loop, so assembly is not timed, and passes what it produces to DoNotOptimize so the
 * compiler cannot drop the work.
 */
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/executor.h"
#include "engine/record_json.h"
#include "engine/telemetry.h"

namespace {

void BM_ExecuteWorkflow(benchmark::State& state) {
  auto engine = tessaly::assemble_engine();
  // Must stay equal to the payload in mcp_bench.cpp, whose run benchmark is compared with this
  // one.
  const nlohmann::json payload = {{"amount", 3500}, {"customer", "Bench Co"}};
  for (auto _ : state) {
    auto result = tessaly::execute_workflow(*engine, "recipe_kb1_corvane", payload);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ExecuteWorkflow);

// The texts a run is written as: compact for the HUD's reply and history,
// pretty for the MCP tool's output.
tessaly::SharedExecutionResult one_run() {
  auto engine = tessaly::assemble_engine();
  return tessaly::execute_workflow(*engine, "recipe_kb1_corvane", {{"amount", 3500}}).value();
}

void BM_RunResultCompactText(benchmark::State& state) {
  const auto result = one_run();
  for (auto _ : state) {
    // A new string per iteration: the append would otherwise pile up text, and its growth counts
    // in the time.
    std::string text;
    tessaly::append_compact(text, *result);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RunResultCompactText);

void BM_RunResultPrettyText(benchmark::State& state) {
  const auto result = one_run();
  for (auto _ : state) {
    std::string text;
    tessaly::append_pretty(text, *result, tessaly::JsonForm::StringContent);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RunResultPrettyText);

void BM_TelemetrySnapshot(benchmark::State& state) {
  auto engine = tessaly::assemble_engine();
  for (auto _ : state) benchmark::DoNotOptimize(tessaly::telemetry_snapshot(*engine));
}
BENCHMARK(BM_TelemetrySnapshot);

void BM_ListWorkflows(benchmark::State& state) {
  auto engine = tessaly::assemble_engine();
  for (auto _ : state) benchmark::DoNotOptimize(tessaly::list_workflows(*engine));
}
BENCHMARK(BM_ListWorkflows);

}  // namespace

BENCHMARK_MAIN();
