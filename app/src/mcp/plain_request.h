#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "mcp/json_rpc.h"
#include "mcp/request_decoder.h"

namespace tessaly::mcp {

// Reads the line almost every client sends, in one walk: one request object
// holding "jsonrpc", "method", and optionally "id" and "params", each once,
// with member names and the "jsonrpc" and "method" values written as
// printable ASCII without escapes, and an id that is null, such a string or
// an integer of at most 18 digits. "params" may hold any value nested less
// than 64 levels deep. Anything else gives nullopt, and the full decoder
// reads the line: it decodes the same request from every line this one
// accepts, and it is the one that describes faults. The trees of id and
// params are charged to `tree_budget` as the full decoder charges them, so a
// line whose trees do not fit is left to it too.
std::optional<JsonRpcRequest> decode_plain_request(std::string_view line,
                                                   std::size_t tree_budget = kMaxRequestTreeBytes);

}  // namespace tessaly::mcp
