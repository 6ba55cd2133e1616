#include "engine/recipe_catalog_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/recipe_catalog.h"
#include "engine/record_json.h"

namespace tessaly {
namespace {

using nlohmann::json;

// The text as nlohmann writes the catalog's value tree, with the stamps the
// text itself carries.
std::string tree_text_with_stamps_of(const std::string& text) {
  const json written = json::parse(text);
  std::vector<Recipe> recipes = recipe_catalog();
  for (std::size_t i = 0; i < recipes.size(); ++i) {
    // Here at throws when the text has fewer recipes than the catalog or lacks a stamp, so neither
    // goes unnoticed.
    recipes[i].default_workflow.created_at = written.at(i).at("default_workflow").at("created_at");
  }
  return json(recipes).dump();
}

TEST(RecipeCatalogText, IsTheCatalogTreeTextWithFreshStamps) {
  // The eight-character prefix shows that the function appends and leaves earlier content alone.
  std::string first = "[prefix]";
  append_recipe_catalog_compact(first);
  ASSERT_EQ(first.substr(0, 8), "[prefix]");
  first.erase(0, 8);
  EXPECT_EQ(first, tree_text_with_stamps_of(first));

  std::string second;
  append_recipe_catalog_compact(second);
  EXPECT_EQ(second, tree_text_with_stamps_of(second));
  const json a = json::parse(first);
  const json b = json::parse(second);
  ASSERT_EQ(a.size(), 5u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string stamp_a = a[i]["default_workflow"]["created_at"];
    const std::string stamp_b = b[i]["default_workflow"]["created_at"];
    EXPECT_LE(stamp_a, stamp_b);
    // The comparison above borrows its stamps from the text and would accept any string, so their
    // form is checked here.
    EXPECT_EQ(stamp_a.substr(0, 2), "20");
  }
}

// Each default workflow gets its own stamp, taken in catalog order while the
// text is written, as when the catalog is built anew.
TEST(RecipeCatalogText, StampsEachWorkflowInTurn) {
  std::string text;
  append_recipe_catalog_compact(text);
  const json written = json::parse(text);
  ASSERT_EQ(written.size(), 5u);
  for (std::size_t i = 1; i < written.size(); ++i) {
    const std::string earlier = written[i - 1]["default_workflow"]["created_at"];
    const std::string later = written[i]["default_workflow"]["created_at"];
    EXPECT_LE(earlier, later) << i;
  }
}

}  // namespace
}  // namespace tessaly
