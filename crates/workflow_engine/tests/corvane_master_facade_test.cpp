/*
 * Checks that a new facade holds all its components with nothing recorded in them, and that the
 * organizer's report repeats the directory text it was given.
 */
#include "self_healing/corvane_master_facade.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace workflow_engine {
namespace {

TEST(CorvaneMasterFacade, BuildsEveryComponentEmpty) {
  const CorvaneMasterFacade facade;
  // Stops the test on a null pointer, which the expectations below would dereference.
  ASSERT_TRUE(facade.dispatcher && facade.organizer && facade.throttle && facade.rules &&
              facade.cron_runner && facade.supervisor && facade.dead_letters);
  EXPECT_EQ(facade.dead_letter_count(), 0u);
  EXPECT_TRUE(facade.dispatcher->event_log().empty());
  EXPECT_EQ(facade.organizer->processed_count(), 0u);
  EXPECT_EQ(facade.throttle->throttle_count(), 0u);
  EXPECT_EQ(facade.rules->rule_count(), 0u);
  EXPECT_EQ(facade.cron_runner->task_count(), 0u);
  EXPECT_EQ(facade.supervisor->child_count(), 0u);
}

TEST(FsWatcherOrganizer, ReportEchoesAnyDirectoryTextUnchanged) {
  const FsWatcherOrganizer organizer;
  for (const char* directory : {"Downloads", "", "C:/does/not/exist", "a\\b/c", "ünïcode ✓"}) {
    SCOPED_TRACE(directory);
    const nlohmann::json report = organize_directory(organizer, directory);
    nlohmann::json expected = {
        {"files_processed", 0},
        {"latency_ms", 0.12},
        {"monitored_directory", directory},
        {"rules_active", {"PDF to Documents", "Images to Media", "Invoices to GST"}},
        {"status", "sentinel_active"}};
    EXPECT_EQ(report, expected);
    // Json values can be equal yet print differently, as 0 and 0.0 do, so the text is compared
    // too.
    EXPECT_EQ(report.dump(), expected.dump());
  }
  // Both sides above go through the same writer; this literal pins the exact bytes, with keys in
  // alphabetical order and no spaces.
  EXPECT_EQ(
      organize_directory(organizer, "x").dump(),
      R"({"files_processed":0,"latency_ms":0.12,"monitored_directory":"x","rules_active":["PDF to Documents","Images to Media","Invoices to GST"],"status":"sentinel_active"})");
}

}  // namespace
}  // namespace workflow_engine
