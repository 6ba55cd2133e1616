#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::mcp {

// Where the JSON reader stands in one message line while it decodes it, so
// that every fault can say where it lies ("... at line 1 column N") and a
// syntax fault can be described by what the line holds there. Tracks how
// far the reader has pulled bytes, the end of the last complete token, the
// containers open around it and what it expects next. One line, one
// decoding, one thread.

// What the reader expects next.
enum class Expect { Request, FirstKey, Colon, NextMember, FirstElement, NextElement, End };

// `description` placed in the line: "<description> at line 1 column <column>".
std::string fault_at(std::string_view description, std::size_t column);

class LineProgress {
 public:
  // A char iterator that publishes how far the reader has pulled.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    Iterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}

    reference operator*() const { return *at_; }
    Iterator& operator++() {
      *furthest_ = ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    const char* at_;
    const char** furthest_;
  };

  explicit LineProgress(std::string_view line) : line_(line), furthest_(line.data()) {}
  LineProgress(const LineProgress&) = delete;
  LineProgress& operator=(const LineProgress&) = delete;

  // The line for the reader, start to end.
  Iterator begin() { return {line_.data(), &furthest_}; }
  Iterator end() { return {line_.data() + line_.size(), &furthest_}; }

  std::string_view line() const { return line_; }
  // Bytes of the line the reader has pulled so far.
  std::size_t pulled() const { return static_cast<std::size_t>(furthest_ - line_.data()); }
  // The column of byte `offset` (0-based), capped at the end of the line
  // since a fault found by running out of input lies at its last byte.
  std::size_t column_at(std::size_t offset) const;
  // The first byte at or after `offset` that is not JSON white space.
  std::size_t skip_space(std::size_t offset) const;
  // Where the value just read began: after the last complete token and the
  // comma or colon that follows it.
  std::size_t value_start() const;
  // The end of the number token at `at`. The reader pulls a byte past a
  // number to see where it ends, so its progress does not tell.
  std::size_t number_end(std::size_t at) const;
  // Whether a digit at `at` directly follows a number: only a leading zero
  // ("01") makes the reader see two tokens there.
  bool leading_zero_at(std::size_t at) const;

  Expect expect() const { return expect_; }
  std::size_t last_end() const { return last_end_; }
  // How many containers are open around the reader.
  std::size_t depth() const { return open_objects_.size(); }

  // The reader finished a value ending at `end`.
  void value_done(std::size_t end, bool is_number = false);
  // The reader opened an object or array.
  void opened(bool is_object);
  // The reader closed the innermost container; whether it was an object.
  // Call value_done() once the close has been dealt with.
  bool closed();
  // The reader read an object key.
  void key_done();

 private:
  std::string_view line_;
  const char* furthest_;
  // One entry per open container, true for objects.
  std::vector<bool> open_objects_;
  Expect expect_ = Expect::Request;
  std::size_t last_end_ = 0;  // offset just past the last complete token
  bool last_was_number_ = false;
};

}  // namespace tessaly::mcp
