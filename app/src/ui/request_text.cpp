#include "ui/request_text.h"

#include "text/utf8_text.h"
#include "ui/request_headers.h"

namespace tessaly {

namespace {

constexpr std::string_view kMissingBody = "{}";

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// `text` cut to at most `length` bytes without splitting a character.
std::string_view cut_at_character(std::string_view text, std::size_t length) {
  if (length >= text.size()) return text;
  while (length > 0 && is_continuation(static_cast<unsigned char>(text[length]))) --length;
  return text.substr(0, length);
}

}  // namespace

std::string decode_request_text(std::string_view bytes) { return repair_utf8(bytes); }

std::optional<RequestLine> parse_request_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  std::string_view tokens[2];
  std::size_t count = 0;
  std::size_t token_start = std::string_view::npos;
  for (std::size_t at = 0; at <= line.size() && count < 2;) {
    const Utf8Step step = at == line.size() ? Utf8Step{} : decode_utf8_at(line, at);
    const bool separator = at == line.size() || is_unicode_white_space(step.code_point);
    if (separator && token_start != std::string_view::npos) {
      tokens[count++] = line.substr(token_start, at - token_start);
      token_start = std::string_view::npos;
    } else if (!separator && token_start == std::string_view::npos) {
      token_start = at;
    }
    at += step.length;
  }
  if (count < 2) return std::nullopt;
  return RequestLine{tokens[0], tokens[1]};
}

std::string request_body(std::string_view text) {
  const auto block_end = header_block_end(text);
  if (!block_end) return std::string(kMissingBody);
  const std::string_view rest = text.substr(*block_end + kHeaderBlockEnd.size());
  if (const auto length = content_length(text.substr(0, *block_end))) {
    return std::string(cut_at_character(rest, *length));
  }
  return std::string(rest.substr(0, rest.find(kHeaderBlockEnd)));
}

}  // namespace tessaly
