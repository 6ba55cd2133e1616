#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "text/json_bytes.h"

namespace tessaly {

// A cursor over one JSON message for the quick readers of the shapes
// clients mostly send (an MCP request line, a run's body). Each reading
// step returns false or nothing to give the message up to the full reader.
class PlainCursor {
 public:
  explicit PlainCursor(std::string_view text) : text_(text) {}

  void skip_space() {
    while (at_ < text_.size() && is_json_space(text_[at_])) ++at_;
  }

  // Skips white space, then takes `c` if it comes next.
  bool take(char c) {
    skip_space();
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // Whether nothing but white space is left.
  bool at_end() {
    skip_space();
    return at_ == text_.size();
  }

  // A string of printable ASCII without escapes, as its content.
  std::optional<std::string_view> plain_string() {
    if (!take('"')) return std::nullopt;
    const std::size_t start = at_;
    while (at_ < text_.size() && kPlainBytes[static_cast<unsigned char>(text_[at_])]) ++at_;
    if (at_ == text_.size() || text_[at_] != '"') return std::nullopt;
    return text_.substr(start, at_++ - start);
  }

 protected:
  std::string_view text_;
  std::size_t at_ = 0;

 private:
  // The bytes a plain string holds: printable ASCII but the quote and the
  // backslash.
  static constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7f; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
  }();
};

}  // namespace tessaly
