#include "ui/request_headers.h"

namespace tessaly {

namespace {

bool is_header_space(char c) { return c == ' ' || c == '\t'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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

}  // namespace tessaly
