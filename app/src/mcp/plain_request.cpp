#include "mcp/plain_request.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "text/json_bytes.h"
#include "text/json_document.h"
#include "text/json_tree_budget.h"
#include "text/member_scanner.h"

namespace tessaly::mcp {

namespace {

using nlohmann::json;

// Deeper "params" are left to the full decoder, which enforces the nesting
// limit and names the fault.
constexpr std::size_t kPlainNesting = 64;

// The params, into `request`, their tree charged to `budget`. A value the
// plain JSON reader takes is checked and kept as text for the method to read
// (null counts as absent); any other value nested less than kPlainNesting
// levels is read now, by the full document reader.
bool read_params(MemberScanner& scanner, JsonRpcRequest& request, TreeBudget& budget) {
  // Charged to a copy of the budget: a value the plain reader gives up on is
  // charged afresh below, unless it is too large.
  TreeBudget plain = budget;
  if (const auto text = scanner.plain_value_text(kPlainNesting - 1, plain)) {
    budget = plain;
    if (*text != "null") request.params_text = *text;
    return true;
  }
  if (!plain.fits()) return false;
  // Whatever follows the value is the rest of the line's to judge.
  const auto text = scanner.value_text(kPlainNesting);
  if (!text) return false;
  // The reader skips a byte-order mark before a value; a line may not hold
  // one there, so a value must start as one.
  const char first = text->front();
  if (first != '{' && first != '[' && first != '"' && first != '-' && !is_digit(first) &&
      first != 't' && first != 'f' && first != 'n') {
    return false;
  }
  auto parsed = parse_json_document(*text, budget);
  if (!parsed) return false;
  if (!parsed->is_null()) request.params = std::move(*parsed);
  return true;
}

// The tree of an id the plain reader takes: a scalar.
std::size_t id_tree_bytes(const json& id) {
  return JsonTreeStep::kValue +
         (id.is_string() ? JsonTreeStep::string(id.get_ref<const std::string&>().size()) : 0);
}

}  // namespace

std::optional<JsonRpcRequest> decode_plain_request(std::string_view line, std::size_t tree_budget) {
  // The params are charged as they are read, the id once it is.
  TreeBudget budget(tree_budget);
  MemberScanner scanner(line);
  JsonRpcRequest request;
  bool seen_jsonrpc = false;
  bool seen_id = false;
  bool seen_method = false;
  bool seen_params = false;
  // Each member once; a repeated or unknown one is the full decoder's.
  const auto first_time = [](bool& seen) { return !std::exchange(seen, true); };
  const bool read = scanner.read_object([&](std::string_view name) {
    if (name == "jsonrpc" && first_time(seen_jsonrpc)) {
      const auto version = scanner.plain_string();
      if (version) request.jsonrpc = *version;
      return version.has_value();
    }
    if (name == "method" && first_time(seen_method)) {
      const auto method = scanner.plain_string();
      if (method) request.method = *method;
      return method.has_value();
    }
    if (name == "id" && first_time(seen_id)) {
      request.id = scanner.plain_scalar();
      return request.id.has_value();
    }
    if (name == "params" && first_time(seen_params)) return read_params(scanner, request, budget);
    return false;
  });
  if (!read || !scanner.at_end() || !seen_jsonrpc || !seen_method) return std::nullopt;
  if (request.id && !budget.charge(id_tree_bytes(*request.id))) return std::nullopt;
  return request;
}

}  // namespace tessaly::mcp
