#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/executor.h"
#include "engine/telemetry.h"

namespace {

void BM_ExecuteWorkflow(benchmark::State& state) {
  auto engine = tessaly::assemble_engine();
  const nlohmann::json payload = {{"amount", 3500}, {"customer", "Bench Co"}};
  for (auto _ : state) {
    auto result = tessaly::execute_workflow(*engine, "recipe_kb1_corvane", payload);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ExecuteWorkflow);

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
