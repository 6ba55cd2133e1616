/*
 * Values are read by handing the remaining text to the plain JSON reader through read_with, or by
 * finding the end first and taking what lies between. Returned texts are views into the scanned
 * text, which must outlive them. When read_with fails, the cursor stays at the value's start;
 * plain_scalar and value_text can stop inside it.
 */
#include "text/member_scanner.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "text/plain_json.h"

namespace tessaly {

std::optional<nlohmann::json> MemberScanner::plain_scalar() {
  cursor_.skip_space();
  const std::size_t start = cursor_.position();
  const auto first = cursor_.peek();
  if (!first || *first == '{' || *first == '[' || !cursor_.skip_scalar()) return std::nullopt;
  const std::string_view token = cursor_.since(start);
  // -7 is taken here; true falls to the next reader, whose depth of 0 admits no container, and 1.5
  // fails both.
  if (auto number = read_plain_integer(token)) return number;
  return read_plain_json(token, 0);
}

bool MemberScanner::plain_value(std::size_t max_depth, nlohmann::json& out) {
  return read_with([&](std::string_view rest) -> std::optional<std::size_t> {
    std::size_t length = 0;
    auto value = read_plain_json_prefix(rest, max_depth, length);
    if (!value) return std::nullopt;
    out = std::move(*value);
    return length;
  });
}

std::optional<std::string_view> MemberScanner::plain_value_text(std::size_t max_depth) {
  std::optional<std::string_view> text;
  read_with([&](std::string_view rest) -> std::optional<std::size_t> {
    const auto length = plain_json_prefix_length(rest, max_depth);
    if (length) text = rest.substr(0, *length);
    return length;
  });
  return text;
}

std::optional<std::string_view> MemberScanner::plain_value_text(std::size_t max_depth,
                                                                TreeBudget& budget) {
  std::optional<std::string_view> text;
  read_with([&](std::string_view rest) -> std::optional<std::size_t> {
    // The budget keeps the charges of a value that is refused too.
    const auto length = plain_json_prefix_length(rest, max_depth, budget);
    if (length) text = rest.substr(0, *length);
    return length;
  });
  return text;
}

std::optional<std::string_view> MemberScanner::value_text(std::size_t max_nesting) {
  cursor_.skip_space();
  const std::size_t start = cursor_.position();
  // With max_nesting at 2, [1] is taken and [[1]] refused.
  if (!cursor_.skip_value(max_nesting)) return std::nullopt;
  return cursor_.since(start);
}

}  // namespace tessaly
