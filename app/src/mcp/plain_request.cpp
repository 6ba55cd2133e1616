#include "mcp/plain_request.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "text/budgeted_tree_builder.h"
#include "text/json_bytes.h"
#include "text/json_tree_budget.h"
#include "text/plain_cursor.h"
#include "text/plain_json.h"

namespace tessaly::mcp {

namespace {

using nlohmann::json;

// Deeper "params" are left to the full decoder, which enforces the nesting
// limit and names the fault.
constexpr std::size_t kPlainNesting = 64;

// The request line's cursor, with the id and params readers.
class PlainReader : public PlainCursor {
 public:
  PlainReader(std::string_view line, TreeBudget& budget) : PlainCursor(line), budget_(budget) {}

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

  // The params, into `request`. A value the quick JSON reader takes is
  // checked and kept as text for the method to read (null counts as
  // absent); any other value nested less than kPlainNesting levels is read
  // now, found by its brackets and read by nlohmann's reader.
  bool params(JsonRpcRequest& request) {
    skip_space();
    const std::size_t start = at_;
    // A value that ends where its brackets say; whatever follows it is the
    // rest of the line's to judge. Charged to a copy of the budget: a value
    // it gives up on is charged afresh below, unless it is too large.
    TreeBudget quick = budget_;
    if (const auto length =
            plain_json_prefix_length(text_.substr(start), kPlainNesting - 1, quick)) {
      budget_ = quick;
      at_ = start + *length;
      const std::string_view text = text_.substr(start, *length);
      if (text != "null") request.params_text = text;
      return true;
    }
    if (start == text_.size() || !quick.fits()) return false;
    // The reader skips a byte-order mark before a value; a line may not hold
    // one there, so a value must start as one.
    const char first = text_[start];
    if (first != '{' && first != '[' && first != '"' && first != '-' && !is_digit(first) &&
        first != 't' && first != 'f' && first != 'n') {
      return false;
    }
    if (!skip_value(kPlainNesting)) return false;
    auto parsed = parse_json_within(text_.substr(start, at_ - start), budget_);
    if (!parsed) return false;
    if (!parsed->is_null()) request.params = std::move(*parsed);
    return true;
  }

 private:
  TreeBudget& budget_;
};

// The tree of an id the plain reader takes: a scalar.
std::size_t id_tree_bytes(const json& id) {
  return JsonTreeStep::kValue +
         (id.is_string() ? JsonTreeStep::string(id.get_ref<const std::string&>().size()) : 0);
}

}  // namespace

std::optional<JsonRpcRequest> decode_plain_request(std::string_view line, std::size_t tree_budget) {
  // The params are charged as they are read, the id once it is.
  TreeBudget budget(tree_budget);
  PlainReader reader(line, budget);
  JsonRpcRequest request;
  bool seen_jsonrpc = false;
  bool seen_id = false;
  bool seen_method = false;
  bool seen_params = false;
  // Each member once; a repeated or unknown one is the full decoder's.
  const auto first_time = [](bool& seen) { return !std::exchange(seen, true); };
  const bool read = reader.read_members([&](std::string_view name) {
    if (name == "jsonrpc" && first_time(seen_jsonrpc)) {
      const auto version = reader.plain_string();
      if (version) request.jsonrpc = *version;
      return version.has_value();
    }
    if (name == "method" && first_time(seen_method)) {
      const auto method = reader.plain_string();
      if (method) request.method = *method;
      return method.has_value();
    }
    if (name == "id" && first_time(seen_id)) {
      request.id = reader.plain_id();
      return request.id.has_value();
    }
    if (name == "params" && first_time(seen_params)) return reader.params(request);
    return false;
  });
  if (!read || !reader.at_end() || !seen_jsonrpc || !seen_method) return std::nullopt;
  if (request.id && !budget.charge(id_tree_bytes(*request.id))) return std::nullopt;
  return request;
}

}  // namespace tessaly::mcp
