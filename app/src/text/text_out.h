#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaly {

// Thrown when a text would pass the most any writer may make (256 MiB):
// whoever asked for it gets an error instead of the memory.
struct TextTooLong : std::length_error {
  using std::length_error::length_error;
};

// Text appended to a string through a cursor. The string is grown ahead of
// the cursor and cut back to what was written when the writer finishes, so
// a small piece costs one room check and one copy instead of a string
// append: the JSON writers put out a few bytes at a time. The string must
// not be touched otherwise until finish() or the end of the TextOut.
class TextOut {
 public:
  explicit TextOut(std::string& out) : out_(out) {}
  ~TextOut() { finish(); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  // Room for `count` more bytes at the cursor, which it returns; what is
  // written there counts once advance() passes over it. Bytes already
  // written past the cursor stay where they are relative to it.
  char* reserve(std::size_t count) {
    if (static_cast<std::size_t>(end_ - cursor_) < count) grow(count);
    return cursor_;
  }
  void advance(std::size_t count) { cursor_ += count; }

  // Always inlined: writers put single characters (commas, brackets) a
  // hundred times a reply, and GCC otherwise keeps this out of line in the
  // larger writers, at three times the cost.
  [[gnu::always_inline]] void put(char c) {
    if (cursor_ == end_) grow(1);
    *cursor_++ = c;
  }
  void put(std::string_view text) {
    // A piece that takes all the room left (or nothing of none) goes out of
    // line too, so that memcpy here never meets a null pointer.
    if (static_cast<std::size_t>(end_ - cursor_) <= text.size()) {
      put_past_room(text);
      return;
    }
    std::memcpy(cursor_, text.data(), text.size());
    cursor_ += text.size();
  }

  // The string's bytes so far, from its start (text it held before included).
  std::size_t size() const {
    return cursor_ == nullptr ? out_.size() : static_cast<std::size_t>(cursor_ - out_.data());
  }
  const char* data() const { return out_.data(); }

  // Gives the string the size written so far; writing may go on after.
  void finish() {
    if (cursor_ == nullptr) return;
    out_.resize(size());
    cursor_ = end_ = nullptr;
  }

 private:
  // Out of line, so that the common case inlines as a check and a store.
  void grow(std::size_t count);
  void put_past_room(std::string_view text);

  std::string& out_;
  char* cursor_ = nullptr;  // null until the first reserve
  char* end_ = nullptr;
};

}  // namespace tessaly
