#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessaly::mcp {

// The JSON-RPC 2.0 messages the MCP bridge exchanges, one per line. Plain
// values, intentionally copyable.

// Error codes the bridge answers with.
inline constexpr int kParseError = -32700;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInternalError = -32603;

// One decoded message line.
struct JsonRpcRequest {
  std::string jsonrpc;               // as sent; never examined
  std::optional<nlohmann::json> id;  // absent: a notification; may hold null
  std::string method;
  // The params, absent when not sent or null: a value tree, or the text of
  // one that the plain decoder checked and left for the method to read
  // (most methods never look). The text views the request line, which
  // outlives the request. At most one of the two is set.
  std::optional<nlohmann::json> params;
  std::string_view params_text;

  bool is_notification() const { return !id.has_value(); }

  // The params as a tree, read from their text if need be, moved out.
  std::optional<nlohmann::json> take_params();
};

// Written as {"code": ..., "message": ...}.
struct JsonRpcError {
  int code = 0;
  std::string message;
};

// A fixed value already in its compact wire form. The text lives as long as
// the program, so a result that never changes is written once, not per reply.
struct EncodedJson {
  std::string_view text;
};

// A tool's output text, written as {"content":[{"text":...,"type":"text"}]}
// without building that tree around it. `escaped` is the text already
// escaped as the inside of a JSON string; it views into the calling
// thread's tool-text buffer (see ToolTextWriter in message_encoder.h), so
// encode the response once, before that thread handles another
// "tools/call".
struct ToolText {
  std::string_view escaped;
};

// A method's result: a value tree, a fixed value already written, or a
// tool's output.
using JsonRpcResult = std::variant<nlohmann::json, EncodedJson, ToolText>;

// The reply to one request: exactly one of `result` and `error` is set.
// Written with the members jsonrpc, id, result|error in that order; free-form
// objects inside come out with their keys sorted.
struct JsonRpcResponse {
  nlohmann::json id;  // the request's id, null when it had none
  std::optional<JsonRpcResult> result;
  std::optional<JsonRpcError> error;
};

}  // namespace tessaly::mcp
