#pragma once

#include <cstddef>
#include <string_view>

#include "engine/result.h"
#include "mcp/json_rpc.h"

namespace tessaly::mcp {

// Deepest level an array or object inside `id` or `params` may lie at, the
// request object or array itself being level 1. Opening the next level is
// "recursion limit exceeded".
inline constexpr std::size_t kMaxRequestNesting = 127;

// Decodes one message line (its line end already removed) into a request.
// Accepts the object form, with members in any order and unknown members
// skipped, and the four-element array form [jsonrpc, id, method, params].
// On failure the error's message is the fault's description, such as
// "missing field `jsonrpc` at line 1 column 2"; it carries no "Parse error: "
// prefix. Never throws. The common line is read by decode_plain_request;
// every other by the full reader below.
Result<JsonRpcRequest> decode_request(std::string_view line);

// The full reader alone: nlohmann's parse events, checked as they arrive,
// with a described fault for every line that is not a request.
Result<JsonRpcRequest> decode_request_in_full(std::string_view line);

}  // namespace tessaly::mcp
