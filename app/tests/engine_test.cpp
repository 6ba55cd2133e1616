#include "engine/engine.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/recipe_catalog.h"

namespace tessaly {
namespace {

TEST(Engine, AssemblyRegistersEveryDefaultWorkflowInCatalogOrder) {
  const auto engine = assemble_engine();
  const auto workflows = list_workflows(*engine);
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

}  // namespace
}  // namespace tessaly
