/*
 * Splits the first line of a request into its leading two tokens without copying, walking the
 * UTF-8 text one code point at a time.
 */
#include "ui/request_text.h"

#include "text/utf8_text.h"

namespace tessaly {

std::optional<RequestLine> parse_request_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  std::string_view tokens[2];
  std::size_t count = 0;
  std::size_t token_start = std::string_view::npos;
  for (std::size_t at = 0; at <= line.size() && count < 2;) {
    // The end of the line counts as a separator, so a token running up to it is still closed: "GET
    // /" yields "/" at offset 5.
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

}  // namespace tessaly
