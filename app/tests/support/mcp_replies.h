#pragma once

// Test helpers: the MCP bridge's reply lines as fresh strings, for unit
// tests, fuzzing and benchmarks. The bridge itself appends every reply to
// one kept buffer (append_response, append_parse_error, append_reply_line);
// these wrap exactly that.

#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "mcp/json_rpc.h"
#include "mcp/message_encoder.h"
#include "mcp/message_line.h"

namespace tessaly::mcp {

inline std::string encode_response(const JsonRpcResponse& response) {
  std::string line;
  append_response(line, response);
  return line;
}

inline std::string encode_parse_error(std::string_view description) {
  std::string line;
  append_parse_error(line, description);
  return line;
}

// The reply line to one message line, or nothing when it gets none.
inline std::optional<std::string> answer_message_line(const EngineHandle& engine,
                                                      std::string_view line) {
  std::string reply;
  if (!append_reply_line(engine, line, reply)) return std::nullopt;
  return reply;
}

}  // namespace tessaly::mcp
