#pragma once

#include <string>

namespace tessaly {

// The catalog's compact JSON text, the same as append_compact(out,
// recipe_catalog()) writes, with a fresh `created_at` taken for each
// default workflow in turn. The text around the stamps never changes, so it
// is written once per process and only joined per call.
void append_recipe_catalog_compact(std::string& out);

}  // namespace tessaly
