#include "text/json_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "text/json_library.h"
#include "text/utf8_text.h"

namespace tessaly {

namespace {

using nlohmann::json;

// The escape written for each byte that needs one inside a JSON string
// (quotation mark, reverse solidus, control characters); size 0 for the rest.
// Eight bytes of text, so one store writes any of them.
struct Escape {
  std::uint8_t size = 0;
  std::array<char, 8> text{};
};
constexpr std::array<Escape, 256> kEscapes = [] {
  std::array<Escape, 256> table{};
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t byte = 0; byte < 0x20; ++byte) {
    table[byte] = {6, {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]}};
  }
  const auto short_form = [&](unsigned char byte, char letter) {
    table[byte] = {2, {'\\', letter}};
  };
  short_form('"', '"');
  short_form('\\', '\\');
  short_form('\b', 'b');
  short_form('\f', 'f');
  short_form('\n', 'n');
  short_form('\r', 'r');
  short_form('\t', 't');
  return table;
}();

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The high bit of each byte of `word` that is zero; exact, no carries
// between bytes.
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
  constexpr std::uint64_t kLowBits = ~kHighBits;
  return ~(((word & kLowBits) + kLowBits) | word | kLowBits);
}

// The high bit of each byte of `word` that needs a look: a control
// character, a quotation mark, a reverse solidus, or a byte of a multi-byte
// UTF-8 sequence.
constexpr std::uint64_t attention_marks(std::uint64_t word) {
  return (word & kHighBits) | zero_bytes(word & (kOnes * 0xE0)) | zero_bytes(word ^ (kOnes * '"')) |
         zero_bytes(word ^ (kOnes * '\\'));
}

// Room an escaping copy writes into: reserved ahead of the cursor of a
// TextOut, which moves only once the whole text is written.
class Room {
 public:
  // A block may hold eight escapes of six bytes, then one more store.
  static constexpr std::size_t kStepRoom = 64;

  Room(TextOut& out, std::size_t text_size) : out_(out) {
    out_.reserve(text_size + text_size / 8 + kStepRoom);
  }
  char* begin() { return out_.reserve(0); }
  // Room for one more step at `cursor`; what is written may move.
  char* ensure(char* cursor) {
    const auto written = static_cast<std::size_t>(cursor - out_.reserve(0));
    return out_.reserve(written + kStepRoom) + written;
  }
  void finish(const char* cursor) {
    out_.advance(static_cast<std::size_t>(cursor - out_.reserve(0)));
  }

 private:
  TextOut& out_;
};

// Copies `text` escaped into `room`, checking that it is UTF-8 on the way.
// Tool output is dense with quotation marks and line ends, so text goes
// eight bytes at a time: each block is copied whole and then every marked
// byte in it is handled. Returns the end of what was written, or nullptr for
// text that is not UTF-8.
class EscapingCopy {
 public:
  EscapingCopy(Room& room, std::string_view text)
      : room_(room), text_(text), cursor_(room.begin()) {}

  char* run() {
    while (at_ < text_.size()) {
      cursor_ = room_.ensure(cursor_);
      if (!copy_block()) return nullptr;
    }
    return cursor_;
  }

 private:
  static constexpr std::size_t kBlock = 8;

  bool copy_block() {
    const std::size_t block_start = at_;
    const std::size_t block_size = std::min(kBlock, text_.size() - at_);
    std::uint64_t marks = attention_marks(store_word());
    if (block_size < kBlock) marks &= (std::uint64_t{1} << (block_size * 8)) - 1;
    while (marks != 0) {
      const std::size_t mark = block_start + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
      cursor_ += mark - at_;  // the plain bytes before it are in place
      at_ = mark;
      if (!take_marked_byte()) return false;
      const std::size_t handled = at_ - block_start;
      if (handled >= block_size) return true;
      // The bytes after the mark now belong further along.
      store_word();
      marks &= ~std::uint64_t{0} << (handled * 8);
    }
    cursor_ += block_start + block_size - at_;
    at_ = block_start + block_size;
    return true;
  }

  // Copies the next eight bytes (fewer at the end of the text) to the cursor
  // without moving either, and returns them as a little-endian word.
  std::uint64_t store_word() {
    const std::size_t count = std::min(kBlock, text_.size() - at_);
    std::uint64_t word = 0;
    if (std::endian::native == std::endian::little && count == kBlock) {
      std::memcpy(&word, text_.data() + at_, sizeof word);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        word |= std::uint64_t{static_cast<unsigned char>(text_[at_ + i])} << (8 * i);
      }
    }
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(cursor_, &word, sizeof word);
    } else {
      std::memcpy(cursor_, text_.data() + at_, count);
    }
    return word;
  }

  // An escape, or a whole UTF-8 sequence checked; false if it is not one.
  bool take_marked_byte() {
    const auto byte = static_cast<unsigned char>(text_[at_]);
    if (byte < 0x80) {
      const Escape& escape = kEscapes[byte];
      std::memcpy(cursor_, escape.text.data(), escape.text.size());
      cursor_ += escape.size;
      ++at_;
      return true;
    }
    const std::size_t length = utf8_sequence_length(text_, at_);
    if (length == 0) return false;
    std::memcpy(cursor_, text_.data() + at_, length);
    cursor_ += length;
    at_ += length;
    return true;
  }

  Room& room_;
  std::string_view text_;
  std::size_t at_ = 0;
  char* cursor_;
};

// Sixteen bytes at a time where the compiler has vectors of them (GCC and
// Clang on every target the program is built for): a signed compare finds
// both control characters and the bytes of multi-byte UTF-8 at once.
using ByteBlock = signed char __attribute__((vector_size(16)));
constexpr std::size_t kBlock = sizeof(ByteBlock);

// Copies sixteen bytes from `from` to `into`; whether they are all plain.
bool copy_plain_block(char* into, const char* from) {
  ByteBlock block;
  std::memcpy(&block, from, kBlock);
  std::memcpy(into, &block, kBlock);
  const ByteBlock marks = (block < 0x20) | (block == '"') | (block == '\\');
  std::array<std::uint64_t, 2> halves{};
  std::memcpy(halves.data(), &marks, kBlock);
  return (halves[0] | halves[1]) == 0;
}

// Appends `text` between two quotes when it is plain: all printable ASCII
// other than quotation mark and reverse solidus, written as it stands, with
// no escape and no UTF-8 check. Most strings in replies (identifiers,
// names, timestamps) are. The text is checked as it is copied, a block at a
// time, the last block overlapping the one before; false, with nothing
// appended, for text that is not plain.
template <std::size_t kQuoteSize>
bool append_if_plain(TextOut& out, const char (&quote)[kQuoteSize + 1], std::string_view text) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  const std::size_t size = text.size();
  char* const start = out.reserve(size + 2 * kQuoteSize);
  char* const into = start + kQuoteSize;
  if (size >= kBlock) {
    for (std::size_t at = 0; at + kBlock < size; at += kBlock) {
      if (!copy_plain_block(into + at, text.data() + at)) return false;
    }
    if (!copy_plain_block(into + size - kBlock, text.data() + size - kBlock)) return false;
  } else if (size >= kWord) {
    const auto copy_word = [&](std::size_t at) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, kWord);
      std::memcpy(into + at, &word, kWord);
      return attention_marks(word) == 0;
    };
    if (!copy_word(0) || !copy_word(size - kWord)) return false;
  } else {
    for (std::size_t at = 0; at < size; ++at) {
      const auto byte = static_cast<unsigned char>(text[at]);
      if (byte >= 0x80 || kEscapes[byte].size != 0) return false;
      into[at] = text[at];
    }
  }
  std::memcpy(start, quote, kQuoteSize);
  std::memcpy(into + size, quote, kQuoteSize);
  out.advance(size + 2 * kQuoteSize);
  return true;
}

// Appends `text` escaped; false, with `out` as it was, for text that is not
// UTF-8.
bool append_escaped(TextOut& out, std::string_view text) {
  Room room(out, text.size());
  const char* end = EscapingCopy(room, text).run();
  if (end == nullptr) return false;
  room.finish(end);
  return true;
}

class Writer {
 public:
  Writer(TextOut& out, int indent, JsonForm form) : out_(out), indent_(indent), form_(form) {}

  void value(const json& v, unsigned depth) {
    switch (v.type()) {
      case json::value_t::null:
        append_json_null(out_);
        return;
      case json::value_t::boolean:
        append_json_bool(out_, v.get<bool>());
        return;
      case json::value_t::number_integer:
        append_json_integer(out_, v.get<json::number_integer_t>());
        return;
      case json::value_t::number_unsigned:
        append_json_integer(out_, v.get<json::number_unsigned_t>());
        return;
      case json::value_t::number_float:
        append_json_float(out_, v.get<double>());
        return;
      case json::value_t::string:
        append_json_string(out_, v.get_ref<const std::string&>(), form_);
        return;
      case json::value_t::array:
        array(v, depth);
        return;
      case json::value_t::object:
        object(v, depth);
        return;
      case json::value_t::binary:
      case json::value_t::discarded:
        // Never produced by the program; nlohmann knows how to write them.
        append_text(v.dump(indent_, ' ', false, json::error_handler_t::replace));
        return;
    }
  }

 private:
  bool pretty() const { return indent_ >= 0; }

  std::size_t spaces(unsigned depth) const { return depth * static_cast<std::size_t>(indent_); }

  // Before each element or member: a comma after the first, and in pretty
  // text a new line.
  void item_break(bool first, unsigned depth) {
    if (pretty()) {
      append_item_break(out_, first, spaces(depth), form_);
    } else if (!first) {
      out_.put(',');
    }
  }

  void append_text(std::string_view text) {
    if (form_ == JsonForm::Text) {
      out_.put(text);
    } else {
      append_string_content(out_, text);
    }
  }

  void array(const json& v, unsigned depth) {
    if (v.empty()) {
      out_.put("[]");
      return;
    }
    out_.put('[');
    bool first = true;
    for (const json& element : v.get_ref<const json::array_t&>()) {
      item_break(first, depth + 1);
      first = false;
      value(element, depth + 1);
    }
    if (pretty()) append_line_break(out_, spaces(depth), form_);
    out_.put(']');
  }

  void object(const json& v, unsigned depth) {
    if (v.empty()) {
      out_.put("{}");
      return;
    }
    out_.put('{');
    bool first = true;
    for (const auto& [key, member] : v.get_ref<const json::object_t&>()) {
      item_break(first, depth + 1);
      first = false;
      append_json_string(out_, key, form_);
      out_.put(pretty() ? std::string_view(": ") : std::string_view(":"));
      value(member, depth + 1);
    }
    if (pretty()) append_line_break(out_, spaces(depth), form_);
    out_.put('}');
  }

  TextOut& out_;
  int indent_;
  JsonForm form_;
};

}  // namespace

void append_json_string(TextOut& out, std::string_view text, JsonForm form) {
  if (form == JsonForm::Text ? append_if_plain<1>(out, "\"", text)
                             : append_if_plain<2>(out, "\\\"", text)) {
    return;
  }
  if (form == JsonForm::StringContent) {
    // Escaped twice.
    thread_local std::string once;
    once.clear();
    append_json_string(once, text);
    append_string_content(out, once);
    return;
  }
  out.put('"');
  if (append_escaped(out, text)) {
    out.put('"');
    return;
  }
  // Rare: let nlohmann apply its own replacement rules to the bad bytes.
  const std::string replaced =
      json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
  out.put(std::string_view(replaced).substr(1));
}

void append_json_string(std::string& out, std::string_view text, JsonForm form) {
  TextOut text_out(out);
  append_json_string(text_out, text, form);
}

void append_json_null(TextOut& out) { out.put("null"); }

void append_json_bool(TextOut& out, bool value) {
  out.put(value ? std::string_view("true") : std::string_view("false"));
}

namespace {

// The decimal digits of an integer, held in place.
class DecimalText {
 public:
  template <typename Integer>
  explicit DecimalText(Integer value)
      : end_(std::to_chars(digits_.data(), digits_.data() + digits_.size(), value).ptr) {}
  std::string_view view() const {
    return {digits_.data(), static_cast<std::size_t>(end_ - digits_.data())};
  }

 private:
  std::array<char, 24> digits_;
  char* end_;
};

}  // namespace

void append_json_integer(TextOut& out, std::int64_t value) { out.put(DecimalText(value).view()); }
void append_json_integer(TextOut& out, std::uint64_t value) { out.put(DecimalText(value).view()); }

namespace {

// The shortest text that reads back as a double costs hundreds of
// instructions, and replies carry the same few fractions again and again
// (node outputs' fixed latencies, the status's fixed figures): each thread
// keeps the last one it wrote, which saves a twentieth of a status reply.
class LastFloatText {
 public:
  // The text of `value`, written anew unless it is the last one's.
  std::string_view of(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (bits != bits_ || size_ == 0) {
      size_ = static_cast<std::size_t>(
          json_library::write_double(text_.data(), text_.data() + text_.size(), value) -
          text_.data());
      bits_ = bits;
    }
    return {text_.data(), size_};
  }

 private:
  std::uint64_t bits_ = 0;
  std::array<char, 64> text_{};
  std::size_t size_ = 0;  // 0 until the first value
};

}  // namespace

void append_json_float(TextOut& out, double value) {
  if (!std::isfinite(value)) {
    append_json_null(out);
    return;
  }
  thread_local LastFloatText last;
  out.put(last.of(value));
}

void append_string_content(TextOut& out, std::string_view text) {
  if (append_escaped(out, text)) return;
  std::string quoted;
  append_json_string(quoted, text);
  out.put(std::string_view(quoted).substr(1, quoted.size() - 2));
}

void append_string_content(std::string& out, std::string_view text) {
  TextOut text_out(out);
  append_string_content(text_out, text);
}

namespace {

// A comma, a line end (",\n", or ",\\n" in string content) and 29 spaces
// of indentation, padded to one size, and one more space so that the same
// size can be copied from after the comma. 32 bytes are copied inline, in
// two moves; replies are rarely indented deeper.
constexpr std::size_t kReadySpaces = 29;
constexpr std::size_t kReadySize = 3 + kReadySpaces;
constexpr std::array<char, kReadySize + 1> ready_break(std::string_view comma_and_line_end) {
  std::array<char, kReadySize + 1> text{};
  for (char& c : text) c = ' ';
  for (std::size_t i = 0; i < comma_and_line_end.size(); ++i) text[i] = comma_and_line_end[i];
  return text;
}
constexpr auto kTextBreak = ready_break(",\n");
constexpr auto kContentBreak = ready_break(",\\n");

// Pretty text breaks a line every few bytes, so each break is one copy of
// a fixed size from a ready comma, line end and indentation, of which the
// cursor takes what it needs; deeper indentation than the ready one is
// added apart.
void append_break(TextOut& out, bool comma, std::size_t spaces, JsonForm form) {
  const bool text = form == JsonForm::Text;
  const std::size_t skipped = comma ? 0 : 1;
  const std::size_t line_end = (text ? 2 : 3) - skipped;
  const char* ready = (text ? kTextBreak : kContentBreak).data() + skipped;
  std::memcpy(out.reserve(kReadySize), ready, kReadySize);
  if (spaces <= kReadySpaces) {
    out.advance(line_end + spaces);
    return;
  }
  out.advance(line_end);
  std::memset(out.reserve(spaces), ' ', spaces);
  out.advance(spaces);
}

}  // namespace

void append_item_break(TextOut& out, bool first, std::size_t spaces, JsonForm form) {
  append_break(out, !first, spaces, form);
}

void append_line_break(TextOut& out, std::size_t spaces, JsonForm form) {
  append_break(out, false, spaces, form);
}

void append_json(TextOut& out, const json& value, int indent, unsigned depth, JsonForm form) {
  Writer(out, indent, form).value(value, depth);
}

void append_json(std::string& out, const json& value, int indent, unsigned depth, JsonForm form) {
  // Short values written on their own (ids, an empty result) go straight
  // onto the string; the same text in both forms and at any indentation.
  switch (value.type()) {
    case json::value_t::null:
      out += "null";
      return;
    case json::value_t::number_integer:
      out += DecimalText(value.get<json::number_integer_t>()).view();
      return;
    case json::value_t::number_unsigned:
      out += DecimalText(value.get<json::number_unsigned_t>()).view();
      return;
    case json::value_t::object:
    case json::value_t::array:
      if (value.empty()) {
        out += value.is_object() ? std::string_view("{}") : std::string_view("[]");
        return;
      }
      break;
    default:
      break;
  }
  TextOut text_out(out);
  append_json(text_out, value, indent, depth, form);
}

}  // namespace tessaly
