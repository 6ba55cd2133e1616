#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly {

// UTF-8 text: the one decoder every reader of outside text goes through, in
// its strict uses (checking, measuring) and its lossy one (repairing), and
// the one table of Unicode white space. Pure functions; safe from any thread.

// One step of decoding at `text[at]`: a well-formed sequence gives its code
// point and length (1 to 4). Ill-formed bytes give `well_formed` false and
// the length of their maximal ill-formed subpart (at least 1): the longest
// start of a sequence that could still have become well-formed, which is
// what one U+FFFD stands for when the text is repaired.
struct Utf8Step {
  char32_t code_point = 0;
  std::size_t length = 1;
  bool well_formed = false;
};
// Text is mostly ASCII, which is decoded in place; longer sequences go
// through the full decoder.
Utf8Step decode_utf8_sequence_at(std::string_view text, std::size_t at);
inline Utf8Step decode_utf8_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  return decode_utf8_sequence_at(text, at);
}

// Whether `text` is well-formed UTF-8: no stray continuation bytes, truncated
// sequences, overlong forms, surrogates or code points past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The length of the well-formed UTF-8 sequence starting at `text[at]`
// (1 to 4), or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// `bytes` as well-formed UTF-8: each maximal ill-formed subpart replaced by
// U+FFFD, everything else kept as it is.
std::string repair_utf8(std::string_view bytes);

// Whether `code_point` has the Unicode White_Space property: tab to carriage
// return, space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
constexpr bool is_unicode_white_space(char32_t code_point) {
  if (code_point >= 0x09 && code_point <= 0x0D) return true;
  if (code_point >= 0x2000 && code_point <= 0x200A) return true;
  switch (code_point) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return false;
  }
}

// Whether `text` (valid UTF-8) is empty or holds nothing but Unicode white
// space.
bool is_blank(std::string_view text);

}  // namespace tessaly
