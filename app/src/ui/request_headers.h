#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaly {

// Header lookup in a raw or decoded HTTP request, for the few headers the
// HUD looks at (Host, Origin, Content-Length, Expect). Pure functions; the
// results view into the given text.

// Separator between the header block and the body.
inline constexpr std::string_view kHeaderBlockEnd = "\r\n\r\n";

// Offset of the first "\r\n\r\n", or nullopt while the header block is
// incomplete.
std::optional<std::size_t> header_block_end(std::string_view request);

// Values of every header line named `name` (compared without regard to
// case), in order, with surrounding spaces and tabs trimmed. Header lines are
// the lines after the request line up to the first empty line, or up to the
// end of the text when the header block is incomplete.
std::vector<std::string_view> header_values(std::string_view request, std::string_view name);

// The Content-Length when it is valid: every Content-Length header present
// carries the same plain decimal number. nullopt when absent or invalid (the
// body then follows the blank-line rule).
std::optional<std::size_t> content_length(std::string_view request);

// True for an "Expect: 100-continue" header (value compared without regard
// to case).
bool expects_continue(std::string_view request);

// ASCII case-insensitive comparison.
bool equals_ignoring_case(std::string_view left, std::string_view right);

}  // namespace tessaly
