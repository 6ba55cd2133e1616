#include "engine/json_text.h"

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

// Bytes that need an escape inside a JSON string.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int byte = 0; byte < 0x20; ++byte) table[static_cast<std::size_t>(byte)] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

// The high bit of each byte in `word` that needs an escape (a control
// character, a quotation mark or a reverse solidus), using the classic "has a
// zero byte" trick. The lowest marked byte is always a true match; bytes
// above it may be marked falsely, so only the lowest is used.
std::uint64_t escape_marks(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  const auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
  return below_space | zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\'));
}

void append_escape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (byte) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
  }
}

// Escapes `text`, known to be valid UTF-8, copying unescaped runs whole and
// finding the next byte to escape eight bytes at a time.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t run_start = 0;
  std::size_t i = 0;
  const auto escape_at = [&](std::size_t at) {
    out.append(text, run_start, at - run_start);
    append_escape(out, static_cast<unsigned char>(text[at]));
    run_start = at + 1;
  };
  if constexpr (std::endian::native == std::endian::little) {
    while (text.size() - i >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, sizeof word);
      const std::uint64_t marks = escape_marks(word);
      if (marks == 0) {
        i += 8;
        continue;
      }
      i += static_cast<std::size_t>(std::countr_zero(marks)) / 8;
      escape_at(i++);
    }
  }
  for (; i < text.size(); ++i) {
    if (kNeedsEscape[static_cast<unsigned char>(text[i])]) escape_at(i);
  }
  out.append(text, run_start, text.size() - run_start);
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
  if (!is_valid_utf8(text)) {
    // Rare: let nlohmann apply its own replacement rules to the bad bytes.
    out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
    return;
  }
  out += '"';
  append_escaped(out, text);
  out += '"';
}

void append_json(std::string& out, const json& value, int indent, unsigned depth) {
  Writer(out, indent).value(value, depth);
}

}  // namespace tessaly
