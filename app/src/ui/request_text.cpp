#include "ui/request_text.h"

#include <algorithm>
#include <cstdint>


namespace tessaly {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Allowed range of the second byte of a sequence and how many continuation
// bytes follow the lead byte (0 for a byte that cannot start one).
struct LeadByte {
  unsigned char second_low;
  unsigned char second_high;
  int continuation_count;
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

// Length of the well-formed sequence at `at`, or 0 when it is ill-formed;
// `consumed` is then the length of its maximal ill-formed subpart.
std::size_t sequence_length(std::string_view bytes, std::size_t at, std::size_t& consumed) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  consumed = 1;
  if (lead < 0x80) return 1;
  const LeadByte kind = classify_lead(lead);
  if (kind.continuation_count == 0 || at + 1 >= bytes.size()) return 0;
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  if (second < kind.second_low || second > kind.second_high) return 0;
  consumed = 2;
  for (int i = 2; i <= kind.continuation_count; ++i) {
    if (at + i >= bytes.size() || !is_continuation(static_cast<unsigned char>(bytes[at + i]))) {
      return 0;
    }
    consumed = static_cast<std::size_t>(i) + 1;
  }
  return consumed;
}

// The code point of the well-formed sequence at `at` and its length.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t value = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return value;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string decode_request_text(std::string_view bytes) {
  // Valid runs are copied whole; requests are nearly always plain ASCII.
  std::string text;
  text.reserve(bytes.size());
  std::size_t run_start = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t consumed = 0;
    if (sequence_length(bytes, at, consumed) != 0) {
      at += consumed;
      continue;
    }
    text.append(bytes.substr(run_start, at - run_start));
    text.append(kReplacementCharacter);
    at += consumed;
    run_start = at;
  }
  text.append(bytes.substr(run_start));
  return text;
}

std::optional<RequestLine> parse_request_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  std::string_view tokens[2];
  std::size_t count = 0;
  std::size_t token_start = std::string_view::npos;
  for (std::size_t at = 0; at <= line.size() && count < 2;) {
    std::size_t length = 1;
    const bool separator =
        at == line.size() || is_unicode_white_space(code_point_at(line, at, length));
    if (separator && token_start != std::string_view::npos) {
      tokens[count++] = line.substr(token_start, at - token_start);
      token_start = std::string_view::npos;
    } else if (!separator && token_start == std::string_view::npos) {
      token_start = at;
    }
    at += length;
  }
  if (count < 2) return std::nullopt;
  return RequestLine{tokens[0], tokens[1]};
}

}  // namespace tessaly
