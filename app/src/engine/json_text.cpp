#include "engine/json_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/utf8_text.h"

namespace tessaly {

namespace {

using nlohmann::json;

// The escape written for each byte that needs one inside a JSON string
// (quotation mark, reverse solidus, control characters); size 0 for the rest.
struct Escape {
  std::uint8_t size = 0;
  std::array<char, 7> text{};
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

constexpr std::size_t kLongestEscape = 6;

// The high bit of each byte in `word` that needs a look: a control
// character, a quotation mark, a reverse solidus, or a byte of a multi-byte
// UTF-8 sequence. Uses the classic "has a zero byte" trick, whose lowest
// mark is always a true match while marks above it may be false, so only
// the lowest mark is used.
std::uint64_t attention_marks(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  const auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
  return (word & kHighBits) | below_space | zero_bytes(word ^ (kOnes * '"')) |
         zero_bytes(word ^ (kOnes * '\\'));
}

// Appends `text` escaped, checking that it is UTF-8 on the way. Writes
// through a pointer into room made ahead (copying plain runs eight bytes at
// a time, escapes from a table), since tool output is dense with quotation
// marks and line ends. Returns false, with `out` as it was, for text that is
// not UTF-8.
bool append_escaped_utf8(std::string& out, std::string_view text) {
  const std::size_t original_size = out.size();
  // Each step below consumes at least one byte and writes at most 8.
  constexpr std::size_t kStepRoom = 2 * 8;
  out.resize(original_size + text.size() + text.size() / 8 + kStepRoom);
  const auto ensure_room = [&](char*& cursor) {
    const auto written = static_cast<std::size_t>(cursor - out.data());
    if (out.size() - written >= kStepRoom) return;
    out.resize(std::max(out.size() * 2, written + kStepRoom));
    cursor = out.data() + written;
  };

  char* cursor = out.data() + original_size;
  std::size_t at = 0;
  const auto take_marked_byte = [&]() {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      const Escape& escape = kEscapes[byte];
      std::memcpy(cursor, escape.text.data(), kLongestEscape);
      cursor += escape.size;
      ++at;
      return true;
    }
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) return false;
    std::memcpy(cursor, text.data() + at, length);
    cursor += length;
    at += length;
    return true;
  };

  while (at < text.size()) {
    ensure_room(cursor);
    if constexpr (std::endian::native == std::endian::little) {
      if (text.size() - at >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        // Copied whole; whatever follows a marked byte is written over.
        std::memcpy(cursor, &word, sizeof word);
        const std::uint64_t marks = attention_marks(word);
        const std::size_t plain = marks == 0 ? 8 : std::countr_zero(marks) / 8u;
        cursor += plain;
        at += plain;
        if (marks == 0) continue;
      }
    }
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80 || kEscapes[byte].size != 0) {
      if (!take_marked_byte()) {
        out.resize(original_size);
        return false;
      }
    } else {
      *cursor++ = text[at++];
    }
  }
  out.resize(static_cast<std::size_t>(cursor - out.data()));
  return true;
}

// Shortest round-trip form, with ".0" on whole values, as nlohmann writes it.
void append_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  std::array<char, 64> digits{};
  char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  std::array<char, 24> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), static_cast<std::size_t>(written.ptr - digits.data()));
}

class Writer {
 public:
  Writer(std::string& out, int indent) : out_(out), indent_(indent) {}

  void value(const json& v, unsigned depth) {
    switch (v.type()) {
      case json::value_t::null:
        out_ += "null";
        return;
      case json::value_t::boolean:
        out_ += v.get<bool>() ? "true" : "false";
        return;
      case json::value_t::number_integer:
        append_integer(out_, v.get<json::number_integer_t>());
        return;
      case json::value_t::number_unsigned:
        append_integer(out_, v.get<json::number_unsigned_t>());
        return;
      case json::value_t::number_float:
        append_float(out_, v.get<double>());
        return;
      case json::value_t::string:
        append_json_string(out_, v.get_ref<const std::string&>());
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
        out_ += v.dump(indent_, ' ', false, json::error_handler_t::replace);
        return;
    }
  }

 private:
  bool pretty() const { return indent_ >= 0; }

  void new_line(unsigned depth) {
    out_ += '\n';
    out_.append(depth * static_cast<unsigned>(indent_), ' ');
  }

  void array(const json& v, unsigned depth) {
    if (v.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    bool first = true;
    for (const json& element : v.get_ref<const json::array_t&>()) {
      if (!first) out_ += ',';
      first = false;
      if (pretty()) new_line(depth + 1);
      value(element, depth + 1);
    }
    if (pretty()) new_line(depth);
    out_ += ']';
  }

  void object(const json& v, unsigned depth) {
    if (v.empty()) {
      out_ += "{}";
      return;
    }
    out_ += '{';
    bool first = true;
    for (const auto& [key, member] : v.get_ref<const json::object_t&>()) {
      if (!first) out_ += ',';
      first = false;
      if (pretty()) new_line(depth + 1);
      append_json_string(out_, key);
      out_ += pretty() ? ": " : ":";
      value(member, depth + 1);
    }
    if (pretty()) new_line(depth);
    out_ += '}';
  }

  std::string& out_;
  int indent_;
};

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  if (append_escaped_utf8(out, text)) {
    out += '"';
    return;
  }
  // Rare: let nlohmann apply its own replacement rules to the bad bytes.
  out.pop_back();
  out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

void append_json(std::string& out, const json& value, int indent, unsigned depth) {
  Writer(out, indent).value(value, depth);
}

}  // namespace tessaly
