/*
 * Decodes UTF-8 to check text, measure a sequence or look for white space. The public functions
 * share one decoder, which advances the caller's position only on success. A loop over it must
 * therefore stop at a negative result, or it would never end.
 */
#include "engine/utf8_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessaly {

namespace {

// Decodes the code point starting at `text[at]`, advancing `at` past it.
// Returns -1 for a malformed sequence.
std::int32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // `at` must be below the text's size: the first byte is read without a check.
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  std::int32_t code = 0;
  std::int32_t smallest = 0;  // below this the form is overlong
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return -1;
  }
  if (text.size() - at < length) return -1;
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte(at + i);
    if ((next & 0xC0) != 0x80) return -1;
    code = (code << 6) | (next & 0x3F);
  }
  // The bytes C0 80 decode to 0, below 0x80, and are refused as overlong; ED A0 80 gives 0xD800, a
  // surrogate.
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  at += length;
  return code;
}

bool is_white_space(std::int32_t code) {
  if (code >= 0x09 && code <= 0x0D) return true;
  if (code >= 0x2000 && code <= 0x200A) return true;
  switch (code) {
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

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Runs of ASCII, the common case, need no decoding: eight bytes at a time.
    if (text.size() - at >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, sizeof word);
      // The mask tests the top bit of each byte, so byte order doesn't matter; one non-ASCII byte
      // sends the loop to the single steps below.
      if ((word & 0x8080808080808080ull) == 0) {
        at += 8;
        continue;
      }
    }
    if (static_cast<std::uint8_t>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    if (next_code_point(text, at) < 0) return false;
  }
  return true;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  std::size_t next = at;
  return next_code_point(text, next) < 0 ? 0 : next - at;
}

bool is_blank(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // A malformed sequence gives -1, which isn't white space, so the loop ends here too.
    if (!is_white_space(next_code_point(text, at))) return false;
  }
  return true;
}

}  // namespace tessaly
