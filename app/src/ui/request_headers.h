#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tessaly {

// The pieces of HTTP/1.1 header syntax the HUD reads requests with. Pure
// functions; the results view into the given text.

// Separator between the header block and the body.
inline constexpr std::string_view kHeaderBlockEnd = "\r\n\r\n";

// Offset of the first "\r\n\r\n" starting at or after `from`, or nullopt
// while the header block is incomplete.
std::optional<std::size_t> header_block_end(std::string_view request, std::size_t from = 0);

// Calls `visit(name, value)` for every header line, name and value trimmed
// of spaces and tabs, in order. Header lines are the lines after the request
// line up to the first empty line, or up to the end of the text when the
// header block is incomplete; a line without a colon is skipped.
template <typename Visitor>
void for_each_header(std::string_view request, Visitor&& visit);

// ASCII case-insensitive comparison. Inline: every header name of every
// request goes through it.
inline bool equals_ignoring_case(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  const auto lower = [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
  };
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (lower(left[i]) != lower(right[i])) return false;
  }
  return true;
}

// `text` without leading and trailing spaces and tabs.
inline std::string_view trim_header_space(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

template <typename Visitor>
void for_each_header(std::string_view request, Visitor&& visit) {
  std::size_t start = request.find('\n');
  while (start != std::string_view::npos) {
    ++start;
    const std::size_t end = request.find('\n', start);
    std::string_view line =
        request.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return;  // the blank line ends the header block
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      visit(trim_header_space(line.substr(0, colon)), trim_header_space(line.substr(colon + 1)));
    }
    start = end;
  }
}

}  // namespace tessaly
