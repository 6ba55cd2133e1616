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

// Most estimated heap bytes (JsonTreeCost) of the value trees (id and
// params) decoded from one line: four times the longest line. Lines of strings of 32 bytes or
// more, or of numbers of eight digits or more, fit at any length; lines of
// small values (a node of 32 to 96 bytes for every 2 to 6 bytes of text)
// fit up to 2 to 4 MiB and are refused beyond, before they multiply.
inline constexpr std::size_t kMaxRequestTreeBytes = 64 * 1024 * 1024;

// The fault of a line too large to take: longer than the line limit, or
// holding values whose trees would pass kMaxRequestTreeBytes. It has no
// position.
inline constexpr std::string_view kLineTooLong = "request line too long";

// Decodes one message line (its line end already removed) into a request.
// Accepts the object form, with members in any order and unknown members
// skipped, and the four-element array form [jsonrpc, id, method, params].
// On failure the error's message is the fault's description, such as
// "missing field `jsonrpc` at line 1 column 2"; it carries no "Parse error: "
// prefix. Never throws. The common line is read by decode_plain_request;
// every other by the full reader below. The trees of id and params are
// charged to `tree_budget` as they are read; a line whose trees do not fit
// is the fault kLineTooLong.
Result<JsonRpcRequest> decode_request(std::string_view line,
                                      std::size_t tree_budget = kMaxRequestTreeBytes);

// The full reader alone: nlohmann's parse events, checked as they arrive,
// with a described fault for every line that is not a request.
Result<JsonRpcRequest> decode_request_in_full(std::string_view line,
                                              std::size_t tree_budget = kMaxRequestTreeBytes);

}  // namespace tessaly::mcp
