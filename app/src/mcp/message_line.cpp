#include "mcp/message_line.h"

#include <fmt/format.h>

#include <exception>

#include "mcp/message_encoder.h"
#include "mcp/request_decoder.h"
#include "mcp/request_handler.h"
#include "text/utf8_text.h"

namespace tessaly::mcp {

namespace {

// What can still throw while a line is read or answered (memory exhaustion,
// a fault inside an engine operation) must not end the session.

Result<JsonRpcRequest> decoded(std::string_view line) {
  try {
    return decode_request(line);
  } catch (const std::exception& error) {
    return Error{error.what(), {}};
  }
}

JsonRpcResponse answered(const EngineHandle& engine, JsonRpcRequest& request) {
  try {
    return handle_request(engine, request);
  } catch (const std::exception& error) {
    // A tool text cut short by its limit may have grown the buffer.
    ToolTextWriter::release();
    return {request.id.value_or(nullptr), std::nullopt,
            JsonRpcError{kInternalError, fmt::format("Execution error: {}", error.what())}};
  }
}

}  // namespace

bool append_reply_line(const EngineHandle& engine, std::string_view line, std::string& reply) {
  if (!is_valid_utf8(line)) {
    append_parse_error(reply, "stream did not contain valid UTF-8");
    return true;
  }
  if (is_blank(line)) return false;

  Result<JsonRpcRequest> request = decoded(line);
  if (!request.ok()) {
    append_parse_error(reply, request.error().message);
    return true;
  }
  const JsonRpcResponse response = answered(engine, request.value());
  if (!request.value().is_notification()) append_response(reply, response);
  // The tool's text, if any, is in the reply now. Only a text of more than
  // half this reply's length can have grown its buffer past what is kept.
  if (reply.size() > kKeptReplyBytes / 2) ToolTextWriter::release();
  return !request.value().is_notification();
}

}  // namespace tessaly::mcp
