#pragma once

// Test helper: a decoded MCP request as one comparable text, so that two
// decoders can be held to the same result.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "mcp/json_rpc.h"

namespace tessaly::mcp {

// Every part of a request, number types included ("1" is unsigned, "-1" not);
// params kept as text are shown as the tree they read as.
inline std::string describe_request(const JsonRpcRequest& r) {
  const auto value = [](const std::optional<nlohmann::json>& v) {
    if (!v) return std::string("absent");
    const char* sign = v->is_number_unsigned() ? "+" : v->is_number_integer() ? "-" : "";
    return v->dump() + "/" + v->type_name() + sign;
  };
  if (r.params && !r.params_text.empty()) return "params set both as a tree and as text";
  JsonRpcRequest copy = r;
  return r.jsonrpc + "|" + value(r.id) + "|" + r.method + "|" + value(copy.take_params());
}

}  // namespace tessaly::mcp
