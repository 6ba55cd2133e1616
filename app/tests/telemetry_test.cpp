/*
 * Pins the telemetry text of a fresh engine, its agreement with the directly written form, and the
 * cap on the execution count. Each test assembles its own engine, so counts start at zero.
 */
#include "engine/telemetry.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/executor.h"
#include "engine/record_json.h"

namespace tessaly {
namespace {

TEST(Telemetry, RightAfterStartUp) {
  const auto engine = assemble_engine();
  // Comparing whole text works because nlohmann::json keeps object keys sorted.
  EXPECT_EQ(
      telemetry_snapshot(*engine).dump(),
      R"({"active_workflows_count":5,"average_step_latency_micros":42,"dead_letter_queue_failures":0,"ram_footprint_mb":13.8,"system_state":"ACTIVE_TESSALY_NODE","total_executions":0,"total_recipes_catalog":41,"uptime_seconds":12840})");
}

TEST(Telemetry, DirectWritingMatchesTheValueTree) {
  auto engine = assemble_engine();
  // One run first, so the two forms are compared on an engine that is no longer in its start-up
  // state.
  ASSERT_TRUE(execute_workflow(*engine, "recipe_kb1_corvane", 1).ok());
  std::string text;
  append_compact(text, telemetry(*engine));
  EXPECT_EQ(text, telemetry_snapshot(*engine).dump());
}

TEST(Telemetry, CountsHistoryEntriesUpToTheLimit) {
  auto engine = assemble_engine();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(execute_workflow(*engine, "recipe_kb1_corvane", i).ok());
  EXPECT_EQ(telemetry_snapshot(*engine)["total_executions"], 3);
  // 3 + 120 = 123 runs, yet the count stays at 100.
  for (int i = 0; i < 120; ++i)
    ASSERT_TRUE(execute_workflow(*engine, "recipe_kb1_corvane", i).ok());
  const auto snapshot = telemetry_snapshot(*engine);
  EXPECT_EQ(snapshot["total_executions"], 100);
  EXPECT_EQ(snapshot["active_workflows_count"], 5);
  EXPECT_TRUE(snapshot["ram_footprint_mb"].is_number_float());
}

}  // namespace
}  // namespace tessaly
