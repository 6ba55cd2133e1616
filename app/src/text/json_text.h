#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>

#include "text/text_out.h"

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

// The form text is appended in: JSON text itself, or the inside of a JSON
// string holding that text (escaped once more, without the enclosing
// quotation marks). The second writes a document that travels as a string
// value, like a tool's output inside an MCP reply, in one pass instead of
// writing it and then escaping all of it again.
enum class JsonForm { Text, StringContent };

// Each writer comes in two: appending to a string, or to a TextOut, which
// the record writers use to write a whole document through one cursor.

// `text` as a JSON string, quotation marks included.
void append_json_string(std::string& out, std::string_view text, JsonForm form = JsonForm::Text);
void append_json_string(TextOut& out, std::string_view text, JsonForm form = JsonForm::Text);

// `value` compact when `indent` is negative, else pretty with `indent`
// spaces per level, as if it sat `depth` levels deep in a larger document.
void append_json(std::string& out, const nlohmann::json& value, int indent = -1, unsigned depth = 0,
                 JsonForm form = JsonForm::Text);
void append_json(TextOut& out, const nlohmann::json& value, int indent = -1, unsigned depth = 0,
                 JsonForm form = JsonForm::Text);

// `text` escaped as the inside of a JSON string (no quotation marks).
void append_string_content(std::string& out, std::string_view text);
void append_string_content(TextOut& out, std::string_view text);

// A null, boolean or number as JSON text, as nlohmann writes it (integers in
// decimal, floats in shortest round-trip form with ".0" on whole values,
// non-finite floats as null). The same in both forms: nothing to escape.
void append_json_null(TextOut& out);
void append_json_bool(TextOut& out, bool value);
void append_json_integer(TextOut& out, std::int64_t value);
void append_json_integer(TextOut& out, std::uint64_t value);
// Inline: the workflow list writes a count between kept texts.
inline void append_json_integer(std::string& out, std::uint64_t value) {
  std::array<char, 24> digits{};
  out.append(digits.data(), std::to_chars(digits.begin(), digits.end(), value).ptr);
}
void append_json_float(TextOut& out, double value);

template <typename Scalar>
void append_json_scalar(TextOut& out, Scalar value) {
  if constexpr (std::is_same_v<Scalar, std::nullptr_t>) {
    append_json_null(out);
  } else if constexpr (std::is_same_v<Scalar, bool>) {
    append_json_bool(out, value);
  } else if constexpr (std::is_floating_point_v<Scalar>) {
    append_json_float(out, static_cast<double>(value));
  } else if constexpr (std::is_signed_v<Scalar>) {
    append_json_integer(out, static_cast<std::int64_t>(value));
  } else {
    append_json_integer(out, static_cast<std::uint64_t>(value));
  }
}

// Where pretty text starts an element or member: a comma unless it is the
// first, a line end in `form` ("\n" escaped in string content) and `spaces`
// spaces of indentation.
void append_item_break(TextOut& out, bool first, std::size_t spaces, JsonForm form);
// The line end and indentation alone: where pretty text closes a list.
void append_line_break(TextOut& out, std::size_t spaces, JsonForm form);

}  // namespace tessaly
