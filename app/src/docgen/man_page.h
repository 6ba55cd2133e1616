#pragma once

#include <span>
#include <string>
#include <string_view>

#include "docgen/docgen_input.h"

namespace tessaly::docgen {

// tessaly-flow(1) in mdoc, from the command table. `date` is the release
// date, "YYYY-MM-DD".
std::string man_page(std::span<const WorkflowChoice> workflows, std::string_view date);

}  // namespace tessaly::docgen
