#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mcp/json_rpc.h"

namespace tessaly::mcp {

// Room reserved up front for a reply line or a tool's text: enough for the
// usual outputs, so they are not reallocated (and copied) as they grow.
// Buffers of this size are kept and reused, not made per request.
inline constexpr std::size_t kReplyReserveBytes = 16 * 1024;

// The wire form of the bridge's messages: compact JSON on one line, ending in
// a single LF. Strings escape only quotation mark, reverse solidus and
// control characters (\b \f \n \r \t, the rest as lower-case \u00XX); all
// other characters stay UTF-8. Never throws: bytes that are not UTF-8 are
// replaced by U+FFFD.

// {"jsonrpc":"2.0","id":...,"result":...} or with "error" in place of
// "result", the error object written {"code":...,"message":...}.
std::string encode_response(const JsonRpcResponse& response);
void append_response(std::string& line, const JsonRpcResponse& response);

// `value` in compact form, for keeping as an EncodedJson.
std::string encode_value(const nlohmann::json& value);

// The reply to a line that could not be decoded:
// {"error":{"code":-32700,"message":"Parse error: <description>"},"id":null,"jsonrpc":"2.0"}
std::string encode_parse_error(std::string_view description);
void append_parse_error(std::string& line, std::string_view description);

}  // namespace tessaly::mcp
