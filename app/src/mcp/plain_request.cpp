#include "mcp/plain_request.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "text/json_bytes.h"
#include "text/plain_cursor.h"
#include "text/plain_json.h"

namespace tessaly::mcp {

namespace {

using nlohmann::json;

// Deeper "params" are left to the full decoder, which enforces the nesting
// limit and names the fault.
constexpr std::size_t kPlainNesting = 64;

bool is_scalar_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
         c == '.';
}

// The request line's cursor, with the id and params readers.
class PlainReader : public PlainCursor {
 public:
  explicit PlainReader(std::string_view line) : PlainCursor(line) {}

  // A scalar the quick JSON reader takes (null, a boolean, a plain string,
  // an integer of up to 18 digits), typed as nlohmann's reader types it.
  std::optional<json> plain_id() {
    skip_space();
    const std::size_t start = at_;
    if (at_ == text_.size() || text_[at_] == '{' || text_[at_] == '[') return std::nullopt;
    if (!skip_scalar()) return std::nullopt;
    const std::string_view token = text_.substr(start, at_ - start);
    if (auto number = read_plain_integer(token)) return number;
    return read_plain_json(token, 0);
  }

  // Any value nested less than kPlainNesting levels: read in one pass by the
  // quick reader, or else found by its brackets and read by nlohmann's.
  std::optional<json> value() {
    skip_space();
    const std::size_t start = at_;
    if (start == text_.size()) return std::nullopt;
    // The reader skips a byte-order mark before a value; a line may not hold
    // one there, so a value must start as one.
    const char first = text_[start];
    const bool is_container = first == '{' || first == '[';
    if (!is_container && first != '"' && first != '-' && !is_digit(first) && first != 't' &&
        first != 'f' && first != 'n') {
      return std::nullopt;
    }
    // A value the quick reader takes ends where its brackets say; whatever
    // follows it is the rest of the line's to judge.
    std::size_t length = 0;
    if (auto plain = read_plain_json_prefix(text_.substr(start), kPlainNesting - 1, length)) {
      at_ = start + length;
      return plain;
    }
    if (!(is_container ? skip_container() : skip_scalar())) return std::nullopt;
    const std::string_view text = text_.substr(start, at_ - start);
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
  }

 private:
  // Whether a literal or number ends where the cursor stands.
  bool ends_token() const {
    if (at_ == text_.size()) return true;
    const char c = text_[at_];
    return is_json_space(c) || c == ',' || c == '}' || c == ']';
  }

  // Past a string starting at the cursor, escapes included.
  bool skip_string() {
    for (++at_; at_ < text_.size(); ++at_) {
      if (text_[at_] == '\\') {
        ++at_;
      } else if (text_[at_] == '"') {
        ++at_;
        return true;
      }
    }
    return false;
  }

  // Past a string, or the letters, digits and signs of a literal or number,
  // which must end there: the reader takes a NUL byte for the end of input.
  bool skip_scalar() {
    if (text_[at_] == '"') return skip_string();
    while (at_ < text_.size() && is_scalar_char(text_[at_])) ++at_;
    return ends_token();
  }

  // Past the object or array starting at the cursor, by its brackets; what
  // lies between them is judged by the reader afterwards.
  bool skip_container() {
    std::size_t depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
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
