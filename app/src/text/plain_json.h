#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tessaly {

class TreeBudget;

// The plain reader, for the JSON that programs mostly send: request bodies,
// payloads and MCP params made of objects, arrays, plain ASCII strings
// without escapes, integers of up to 18 digits and the three literals,
// nested at most `max_depth` levels. For such a document it returns the
// value nlohmann's reader would build, number types included (an integer
// with a minus sign is signed, one without is unsigned; a repeated key keeps
// its last value). Anything else, well formed or not, gives nullopt and is
// left to the full reader, which also reports the faults. Never throws on
// content.
std::optional<nlohmann::json> read_plain_json(std::string_view text, std::size_t max_depth);

// The same for the value at the start of `text`, which may go on after it
// (the rest of a message the value sits in): on success `end` is where the
// value ends.
std::optional<nlohmann::json> read_plain_json_prefix(std::string_view text, std::size_t max_depth,
                                                     std::size_t& end);

// The length of the value at the start of `text` when the reader above
// would read it, found without building it; nullopt when it would not.
std::optional<std::size_t> plain_json_prefix_length(std::string_view text, std::size_t max_depth);

// The same, charging the tree it would build to `budget` step by step:
// nullopt too, and stopped there, once a step does not fit.
std::optional<std::size_t> plain_json_prefix_length(std::string_view text, std::size_t max_depth,
                                                    TreeBudget& budget);

// An integer token alone ("0", "42", "-7"): at most 18 digits, no leading
// zero, typed as the reader above types it; nullopt for any other token.
std::optional<nlohmann::json> read_plain_integer(std::string_view token);

}  // namespace tessaly
