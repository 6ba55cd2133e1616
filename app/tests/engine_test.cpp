/*
 * Checks a fully assembled engine in two ways: that its stored workflows match the recipe catalog
 * one by one before a run, and that its operations keep correct counts when several threads share
 * it.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "dispatcher/fs_watcher_organizer.h"
#include "dispatcher/local_webhook_dispatcher.h"
#include "engine/executor.h"
#include "engine/recipe_catalog.h"
#include "engine/telemetry.h"
#include "self_healing/corvane_master_facade.h"

namespace tessaly {
namespace {

TEST(Engine, AssemblyRegistersEveryDefaultWorkflowInCatalogOrder) {
  const auto engine = assemble_engine();
  const auto workflows = list_workflows(*engine);
  // Must follow assemble_engine: built first, the catalog could carry earlier stamps and fail the
  // created_at check below.
  const auto recipes = recipe_catalog();
  ASSERT_EQ(workflows.size(), recipes.size());
  for (std::size_t i = 0; i < workflows.size(); ++i) {
    EXPECT_EQ(workflows[i].id, recipes[i].id);
    EXPECT_EQ(workflows[i].execution_count, 0u);
    EXPECT_FALSE(workflows[i].last_execution_utc.has_value());
    // Stored copies keep their assembly stamps; the catalog is rebuilt later.
    EXPECT_LE(workflows[i].created_at, recipes[i].default_workflow.created_at);
  }
  EXPECT_TRUE(execution_history(*engine).empty());
}

// What the HUD's worker threads do at once: every operation a face calls,
// on one engine. Run under ThreadSanitizer by scripts/tsan.sh.
TEST(Engine, EveryOperationOfTheFacesMayRunFromManyThreadsAtOnce) {
  const auto engine = assemble_engine();
  constexpr int kThreads = 6;
  constexpr int kRounds = 60;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The engine is captured by reference, so the joins below must finish before it goes out of
    // scope; t is copied because the loop keeps changing it.
    threads.emplace_back([&engine, t] {
      for (int i = 0; i < kRounds; ++i) {
        EXPECT_TRUE(execute_workflow(*engine, "recipe_kb1_corvane", {{"amount", i}}).ok());
        EXPECT_EQ(list_workflows(*engine).size(), 5u);
        EXPECT_LE(execution_history(*engine).size(), 100u);
        EXPECT_EQ(telemetry_snapshot(*engine).value("system_state", ""), "ACTIVE_TESSALY_NODE");
        workflow_engine::dispatch_webhook(*engine->components->dispatcher, "/webhook/inbound",
                                          {{"thread", t}});
        workflow_engine::organize_directory(*engine->components->organizer, "Downloads");
      }
    });
  }
  for (auto& thread : threads) thread.join();

  // The 6 threads make 60 rounds each, 360 runs in total, so the history is full at its limit of
  // 100. The dispatcher's log is not cut at that size and must hold 360 events, which shows that
  // no concurrent append was lost.
  EXPECT_EQ(execution_history(*engine).size(), 100u);
  EXPECT_EQ(engine->components->dispatcher->event_log().size(),
            static_cast<std::size_t>(kThreads * kRounds));
}

}  // namespace
}  // namespace tessaly
