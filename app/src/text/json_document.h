#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace tessaly {

class TreeBudget;

// Deepest nesting of arrays and objects accepted in outside JSON (payloads,
// request bodies).
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses `text` as exactly one JSON document: white space may surround it,
// anything else after it is an error, and arrays/objects nested deeper than
// `max_depth` are an error. Returns nullopt on any error; never throws.
std::optional<nlohmann::json> parse_json_document(std::string_view text,
                                                  std::size_t max_depth = kMaxJsonDepth);

// The same, white space around it allowed, for text whose nesting the caller
// has bounded: its tree is charged to `budget` as it is built, and nullopt
// when it does not fit what is left.
std::optional<nlohmann::json> parse_json_document(std::string_view text, TreeBudget& budget);

}  // namespace tessaly
