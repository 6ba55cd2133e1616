#pragma once

#include <string>
#include <vector>

#include "engine/records.h"

namespace tessaly {

// A ready-made automation: a short product record and its default workflow,
// whose id equals the recipe's id.
struct Recipe {
  std::string id;
  std::string app_code;
  std::string title;
  std::string category;
  std::string monopoly_slain;
  std::string description;
  Workflow default_workflow;
};

// The five built-in recipes in catalog order, built anew on every call (so
// each default workflow carries a fresh `created_at`). Never fails.
std::vector<Recipe> recipe_catalog();

// The recipes' default workflows alone, in catalog order, each with a fresh
// `created_at`: what the engine starts with.
std::vector<Workflow> default_workflows();

// How many recipes recipe_catalog() returns, without building them.
std::size_t recipe_catalog_size();

}  // namespace tessaly
