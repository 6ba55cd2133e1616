#include "mcp/plain_request.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "text/json_bytes.h"
#include "text/plain_json.h"

namespace tessaly::mcp {

namespace {

using nlohmann::json;

// Deeper "params" are left to the full decoder, which enforces the nesting
// limit and names the fault.
constexpr std::size_t kPlainNesting = 64;

// The bytes a plain string holds: printable ASCII but the quote and the
// backslash.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7f; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// The common id: an integer of at most 18 digits without a leading zero,
// typed as nlohmann's reader types it (unsigned unless it has a minus
// sign). Anything else is the quick JSON reader's to take or leave.
std::optional<json> small_integer(std::string_view token) {
  constexpr std::size_t kMostDigits = 18;
  const bool negative = token.starts_with('-');
  const std::string_view digits = token.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > kMostDigits || (digits[0] == '0' && digits.size() > 1)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (negative) return json(-static_cast<std::int64_t>(value));
  return json(value);
}

bool is_scalar_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
         c == '.';
}

// A cursor over the line. Every reader returns nothing to give the line up.
class PlainReader {
 public:
  explicit PlainReader(std::string_view line) : line_(line) {}

  // Skips white space, then takes `c` if it comes next.
  bool take(char c) {
    skip_space();
    if (at_ == line_.size() || line_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool at_end() {
    skip_space();
    return at_ == line_.size();
  }

  // A string of printable ASCII without escapes, as its content.
  std::optional<std::string_view> plain_string() {
    if (!take('"')) return std::nullopt;
    const std::size_t start = at_;
    while (at_ < line_.size() && kPlainStringBytes[static_cast<unsigned char>(line_[at_])]) ++at_;
    if (at_ == line_.size() || line_[at_] != '"') return std::nullopt;
    return line_.substr(start, at_++ - start);
  }

  // A scalar the quick JSON reader takes (null, a boolean, a plain string,
  // an integer of up to 18 digits), typed as nlohmann's reader types it.
  std::optional<json> plain_id() {
    skip_space();
    const std::size_t start = at_;
    if (at_ == line_.size() || line_[at_] == '{' || line_[at_] == '[') return std::nullopt;
    if (!skip_scalar()) return std::nullopt;
    const std::string_view token = line_.substr(start, at_ - start);
    if (auto number = small_integer(token)) return number;
    return read_plain_json(token, 0);
  }

  // Any value nested less than kPlainNesting levels: read in one pass by the
  // quick reader, or else found by its brackets and read by nlohmann's.
  std::optional<json> value() {
    skip_space();
    const std::size_t start = at_;
    if (start == line_.size()) return std::nullopt;
    // The reader skips a byte-order mark before a value; a line may not hold
    // one there, so a value must start as one.
    const char first = line_[start];
    const bool is_container = first == '{' || first == '[';
    if (!is_container && first != '"' && first != '-' && !is_digit(first) && first != 't' &&
        first != 'f' && first != 'n') {
      return std::nullopt;
    }
    // A value the quick reader takes ends where its brackets say; whatever
    // follows it is the rest of the line's to judge.
    std::size_t length = 0;
    if (auto plain = read_plain_json_prefix(line_.substr(start), kPlainNesting - 1, length)) {
      at_ = start + length;
      return plain;
    }
    if (!(is_container ? skip_container() : skip_scalar())) return std::nullopt;
    const std::string_view text = line_.substr(start, at_ - start);
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
  }

 private:
  void skip_space() {
    while (at_ < line_.size() && is_json_space(line_[at_])) ++at_;
  }

  // Whether a literal or number ends where the cursor stands.
  bool ends_token() const {
    if (at_ == line_.size()) return true;
    const char c = line_[at_];
    return is_json_space(c) || c == ',' || c == '}' || c == ']';
  }

  // Past a string starting at the cursor, escapes included.
  bool skip_string() {
    for (++at_; at_ < line_.size(); ++at_) {
      if (line_[at_] == '\\') {
        ++at_;
      } else if (line_[at_] == '"') {
        ++at_;
        return true;
      }
    }
    return false;
  }

  // Past a string, or the letters, digits and signs of a literal or number,
  // which must end there: the reader takes a NUL byte for the end of input.
  bool skip_scalar() {
    if (line_[at_] == '"') return skip_string();
    while (at_ < line_.size() && is_scalar_char(line_[at_])) ++at_;
    return ends_token();
  }

  // Past the object or array starting at the cursor, by its brackets; what
  // lies between them is judged by the reader afterwards.
  bool skip_container() {
    std::size_t depth = 0;
    while (at_ < line_.size()) {
      const char c = line_[at_];
      if (c == '"') {
        if (!skip_string()) return false;
        continue;
      }
      if (c == '{' || c == '[') {
        if (++depth == kPlainNesting) return false;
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

  std::string_view line_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<JsonRpcRequest> decode_plain_request(std::string_view line) {
  PlainReader reader(line);
  if (!reader.take('{')) return std::nullopt;
  JsonRpcRequest request;
  bool seen_jsonrpc = false;
  bool seen_id = false;
  bool seen_method = false;
  bool seen_params = false;
  // Each member once; a repeated or unknown one is the full decoder's.
  const auto first_time = [](bool& seen) { return !std::exchange(seen, true); };
  do {
    const auto name = reader.plain_string();
    if (!name || !reader.take(':')) return std::nullopt;
    if (*name == "jsonrpc" && first_time(seen_jsonrpc)) {
      const auto version = reader.plain_string();
      if (!version) return std::nullopt;
      request.jsonrpc = *version;
    } else if (*name == "method" && first_time(seen_method)) {
      const auto method = reader.plain_string();
      if (!method) return std::nullopt;
      request.method = *method;
    } else if (*name == "id" && first_time(seen_id)) {
      request.id = reader.plain_id();
      if (!request.id) return std::nullopt;
    } else if (*name == "params" && first_time(seen_params)) {
      auto params = reader.value();
      if (!params) return std::nullopt;
      // Null params count as absent.
      if (!params->is_null()) request.params = std::move(params);
    } else {
      return std::nullopt;
    }
  } while (reader.take(','));
  if (!reader.take('}') || !reader.at_end() || !seen_jsonrpc || !seen_method) return std::nullopt;
  return request;
}

}  // namespace tessaly::mcp
