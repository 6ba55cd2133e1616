#include "text/utf8_text.h"

#include <cstdint>
#include <cstring>

namespace tessaly {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// What a lead byte allows: the range of the byte after it (which rules out
// overlong forms, surrogates and code points past U+10FFFF at once) and how
// many continuation bytes follow it (0 for a byte that cannot start a
// sequence).
struct LeadByte {
  unsigned char second_low;
  unsigned char second_high;
  std::size_t continuation_count;
};

LeadByte classify_lead(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {0x80, 0xBF, 1};
  if (lead == 0xE0) return {0xA0, 0xBF, 2};
  if (lead == 0xED) return {0x80, 0x9F, 2};  // no UTF-16 surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {0x80, 0xBF, 2};
  if (lead == 0xF0) return {0x90, 0xBF, 3};
  if (lead >= 0xF1 && lead <= 0xF3) return {0x80, 0xBF, 3};
  if (lead == 0xF4) return {0x80, 0x8F, 3};  // nothing above U+10FFFF
  return {0, 0, 0};
}

// Where the run of ASCII bytes starting at `at` ends. Text is nearly always
// ASCII, so it goes eight bytes at a time.
std::size_t ascii_run_end(std::string_view text, std::size_t at) {
  for (; text.size() - at >= sizeof(std::uint64_t); at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  return at;
}

}  // namespace

Utf8Step decode_utf8_sequence_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  const LeadByte kind = classify_lead(lead);
  if (kind.continuation_count == 0 || at + 1 >= text.size()) return {0, 1, false};
  const unsigned char second = byte(at + 1);
  if (second < kind.second_low || second > kind.second_high) return {0, 1, false};
  char32_t code_point = lead & (0x3F >> kind.continuation_count);
  code_point = (code_point << 6) | (second & 0x3F);
  for (std::size_t i = 2; i <= kind.continuation_count; ++i) {
    if (at + i >= text.size() || !is_continuation(byte(at + i))) return {0, i, false};
    code_point = (code_point << 6) | (byte(at + i) & 0x3F);
  }
  return {code_point, kind.continuation_count + 1, true};
}

bool is_valid_utf8(std::string_view text) {
  std::size_t at = ascii_run_end(text, 0);
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_at(text, at);
    if (!step.well_formed) return false;
    at = ascii_run_end(text, at + step.length);
  }
  return true;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const Utf8Step step = decode_utf8_at(text, at);
  return step.well_formed ? step.length : 0;
}

std::string repair_utf8(std::string_view bytes) {
  // Valid runs are copied whole.
  std::string text;
  text.reserve(bytes.size());
  std::size_t run_start = 0;
  std::size_t at = ascii_run_end(bytes, 0);
  while (at < bytes.size()) {
    const Utf8Step step = decode_utf8_at(bytes, at);
    if (!step.well_formed) {
      text.append(bytes.substr(run_start, at - run_start));
      text.append(kReplacementCharacter);
      run_start = at + step.length;
    }
    at = ascii_run_end(bytes, at + step.length);
  }
  text.append(bytes.substr(run_start));
  return text;
}

bool is_blank(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_at(text, at);
    if (!step.well_formed || !is_unicode_white_space(step.code_point)) return false;
    at += step.length;
  }
  return true;
}

}  // namespace tessaly
