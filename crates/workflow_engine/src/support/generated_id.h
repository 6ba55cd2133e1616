#pragma once

#include <string>
#include <string_view>

namespace workflow_engine {

// Returns `prefix` followed by a random version-4 UUID (RFC 4122 variant)
// written as 32 lower-case hexadecimal digits without hyphens, e.g.
// "exec_3f2a...". Thread-safe.
std::string make_generated_id(std::string_view prefix);

}  // namespace workflow_engine
