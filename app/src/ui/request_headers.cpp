#include "ui/request_headers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tessaly {

namespace {

constexpr std::string_view kOptionalWhiteSpace = " \t";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kOptionalWhiteSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kOptionalWhiteSpace);
  return text.substr(first, last - first + 1);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Calls `visit(name, value)` for each header line, untrimmed name excluded.
template <typename Visitor>
void for_each_header(std::string_view request, Visitor&& visit) {
  std::size_t start = request.find('\n');
  while (start != std::string_view::npos) {
    ++start;
    const std::size_t end = request.find('\n', start);
    std::string_view line = request.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return;  // the blank line ends the header block
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) visit(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    start = end;
  }
}

std::optional<std::size_t> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<std::size_t>(value);
}

}  // namespace

bool equals_ignoring_case(std::string_view left, std::string_view right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                    [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

std::optional<std::size_t> header_block_end(std::string_view request) {
  const std::size_t end = request.find(kHeaderBlockEnd);
  if (end == std::string_view::npos) return std::nullopt;
  return end;
}

std::vector<std::string_view> header_values(std::string_view request, std::string_view name) {
  std::vector<std::string_view> values;
  for_each_header(request, [&](std::string_view header, std::string_view value) {
    if (equals_ignoring_case(header, name)) values.push_back(value);
  });
  return values;
}

std::optional<std::size_t> content_length(std::string_view request) {
  std::optional<std::size_t> length;
  bool valid = true;
  for_each_header(request, [&](std::string_view header, std::string_view value) {
    if (!valid || !equals_ignoring_case(header, "Content-Length")) return;
    const auto parsed = parse_decimal(value);
    // Disagreeing or malformed lengths leave the body boundary unknown.
    valid = parsed.has_value() && (!length || *length == *parsed);
    length = parsed;
  });
  return valid ? length : std::nullopt;
}

bool expects_continue(std::string_view request) {
  bool found = false;
  for_each_header(request, [&](std::string_view header, std::string_view value) {
    found = found || (equals_ignoring_case(header, "Expect") &&
                      equals_ignoring_case(value, "100-continue"));
  });
  return found;
}

}  // namespace tessaly
