#include "ui/request_headers.h"

#include <charconv>
#include <cstdint>

namespace tessaly {

namespace {

bool is_header_space(char c) { return c == ' ' || c == '\t'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::size_t> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<std::size_t>(value);
}

}  // namespace

std::string_view trim_header_space(std::string_view text) {
  while (!text.empty() && is_header_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_header_space(text.back())) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (ascii_lower(left[i]) != ascii_lower(right[i])) return false;
  }
  return true;
}

std::optional<std::size_t> header_block_end(std::string_view request) {
  const std::size_t end = request.find(kHeaderBlockEnd);
  if (end == std::string_view::npos) return std::nullopt;
  return end;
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
    found = found ||
            (equals_ignoring_case(header, "Expect") && equals_ignoring_case(value, "100-continue"));
  });
  return found;
}

}  // namespace tessaly
