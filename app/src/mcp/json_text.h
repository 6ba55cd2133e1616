#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tessaly::mcp {

// Room reserved up front for a reply line or a tool's text: enough for the
// usual outputs, so they are not reallocated (and copied) as they grow.
inline constexpr std::size_t kReplyReserveBytes = 16 * 1024;

// Appends `value` as JSON text to `out`: compact when `indent` is negative,
// otherwise pretty with `indent` spaces per level. Strings escape only quotation
// mark, reverse solidus and control characters (lower-case \u00XX); other
// characters stay UTF-8. Never throws: bytes that are not UTF-8 become U+FFFD.
void append_json(std::string& out, const nlohmann::json& value, int indent = -1);
void append_json(std::string& out, const nlohmann::ordered_json& value, int indent = -1);

}  // namespace tessaly::mcp
