#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace tessaly {

// JSON text for the replies written on every request, appended to a string
// the caller owns. The output is byte for byte what nlohmann's
// dump(indent, ' ', /*ensure_ascii=*/false, error_handler_t::replace)
// writes: quotation mark, reverse solidus and control characters escaped
// (\b \f \n \r \t, the rest as lower-case \u00XX), every other character
// left as UTF-8, bytes that are not UTF-8 written as U+FFFD, non-finite
// numbers as null. It is several times faster on long strings, which is
// where replies spend their time (a tool's pretty text is itself a string).
// Never throws.

// `text` as a JSON string, quotation marks included.
void append_json_string(std::string& out, std::string_view text);

// `value` compact when `indent` is negative, else pretty with `indent`
// spaces per level, as if it sat `depth` levels deep in a larger document.
void append_json(std::string& out, const nlohmann::json& value, int indent = -1,
                 unsigned depth = 0);

}  // namespace tessaly
