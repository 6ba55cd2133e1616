#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "text/json_bytes.h"

namespace tessaly {

// A cursor over one JSON message for the plain readers of the shapes
// clients mostly send (an MCP request line, a run's body): the reader of
// text/plain_json.h and the member scanner of text/member_scanner.h. Each
// reading step returns false or nothing to give the message up to the full
// reader.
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

  // The byte at the cursor, white space included; nullopt at the end.
  std::optional<char> peek() const {
    if (at_ == text_.size()) return std::nullopt;
    return text_[at_];
  }

  // Takes `word` if the text goes on with it.
  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // Takes the decimal digits at the cursor.
  void skip_digits() {
    while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
  }

  // The text from the cursor on, and moving past `length` bytes of it (for
  // a reader that reads a value there by itself).
  std::string_view rest() const { return text_.substr(at_); }
  void advance(std::size_t length) { at_ += length; }

  // The text from `start` (an earlier position) to the cursor.
  std::size_t position() const { return at_; }
  std::string_view since(std::size_t start) const { return text_.substr(start, at_ - start); }

  // A string of printable ASCII without escapes, as its content.
  std::optional<std::string_view> plain_string() {
    if (!take('"')) return std::nullopt;
    const std::size_t start = at_;
    while (at_ < text_.size() && kPlainBytes[static_cast<unsigned char>(text_[at_])]) ++at_;
    if (at_ == text_.size() || text_[at_] != '"') return std::nullopt;
    return text_.substr(start, at_++ - start);
  }

  // Walks the object at the cursor whose member names are plain strings:
  // `member(name)` reads the value after the colon and says whether it
  // could. False where the walk cannot go on (the object is the full
  // reader's to judge); true past the closing brace.
  template <typename Member>
  bool read_members(Member&& member) {
    if (!take('{')) return false;
    if (take('}')) return true;
    do {
      const auto name = plain_string();
      if (!name || !take(':') || !member(*name)) return false;
    } while (take(','));
    return take('}');
  }

  // Past the value at the cursor, found by its quotes and brackets alone:
  // for text already known to hold one (or that a reader judges after).
  // False, somewhere inside, when they do not close or go `max_nesting`
  // deep.
  bool skip_value(std::size_t max_nesting) {
    skip_space();
    if (at_ == text_.size()) return false;
    const char first = text_[at_];
    return first == '{' || first == '[' ? skip_container(max_nesting) : skip_scalar();
  }

  // Past a string, or the letters, digits and signs of a literal or number,
  // which must end there: the reader takes a NUL byte for the end of input.
  bool skip_scalar() {
    if (at_ < text_.size() && text_[at_] == '"') return skip_string();
    while (at_ < text_.size() && kScalarBytes[static_cast<unsigned char>(text_[at_])]) ++at_;
    return ends_token();
  }

 private:
  // Past a string starting at the cursor, escapes included: its end is the
  // first quotation mark after an even number of reverse solidi (the
  // opening quotation mark stops the count).
  bool skip_string() {
    for (std::size_t from = at_ + 1;;) {
      const std::size_t quote = text_.find('"', from);
      if (quote == std::string_view::npos) return false;
      std::size_t reverse_solidi = 0;
      while (text_[quote - 1 - reverse_solidi] == '\\') ++reverse_solidi;
      if (reverse_solidi % 2 == 0) {
        at_ = quote + 1;
        return true;
      }
      from = quote + 1;
    }
  }

  // Past the object or array starting at the cursor, by its brackets.
  bool skip_container(std::size_t max_nesting) {
    std::size_t depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        if (!skip_string()) return false;
        continue;
      }
      if (c == '{' || c == '[') {
        if (++depth == max_nesting) return false;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) {
          ++at_;
          return true;
        }
      }
      ++at_;
    }
    return false;
  }

  // Whether a literal or number ends where the cursor stands.
  bool ends_token() const {
    if (at_ == text_.size()) return true;
    const char c = text_[at_];
    return is_json_space(c) || c == ',' || c == '}' || c == ']';
  }

  std::string_view text_;
  std::size_t at_ = 0;

  // The bytes a plain string holds: printable ASCII but the quote and the
  // backslash.
  static constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7f; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
  }();
  // The bytes of literals and numbers: letters, digits, signs and the point.
  static constexpr std::array<bool, 256> kScalarBytes = [] {
    std::array<bool, 256> scalar{};
    for (int c = 0; c < 256; ++c) {
      scalar[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '+' || c == '-' || c == '.';
    }
    return scalar;
  }();
};

}  // namespace tessaly
