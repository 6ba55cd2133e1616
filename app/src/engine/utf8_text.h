#pragma once

#include <cstddef>
#include <string_view>

namespace tessaly {

// Whether `text` is well-formed UTF-8: no stray continuation bytes, truncated
// sequences, overlong forms, surrogates or code points past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The length of the well-formed UTF-8 sequence starting at `text[at]`
// (1 to 4), or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// Whether `text` (valid UTF-8) is empty or holds nothing but Unicode white
// space (the White_Space property: tab to carriage return, space, U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_blank(std::string_view text);

}  // namespace tessaly
