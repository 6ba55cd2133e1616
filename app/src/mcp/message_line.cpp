#include "mcp/message_line.h"

#include <fmt/format.h>

#include <exception>

#include "mcp/message_encoder.h"
#include "mcp/request_decoder.h"
#include "mcp/request_handler.h"
#include "text/utf8_text.h"

namespace tessaly::mcp {

bool append_reply_line(const EngineHandle& engine, std::string_view line, std::string& reply) {
  if (!is_valid_utf8(line)) {
    append_parse_error(reply, "stream did not contain valid UTF-8");
    return true;
  }
  if (is_blank(line)) return false;

  // The decoder reports faults as values; what can still throw here (memory
  // exhaustion, a fault inside an engine operation) must not end the session.
  Result<JsonRpcRequest> request = Error{};
  try {
    request = decode_request(line);
  } catch (const std::exception& error) {
    append_parse_error(reply, error.what());
    return true;
  }
  if (!request.ok()) {
    append_parse_error(reply, request.error().message);
    return true;
  }

  JsonRpcResponse response;
  try {
    response = handle_request(engine, request.value());
  } catch (const std::exception& error) {
    response = {request.value().id.value_or(nullptr), std::nullopt,
                JsonRpcError{kInternalError, fmt::format("Execution error: {}", error.what())}};
  }
  if (request.value().is_notification()) return false;
  append_response(reply, response);
  return true;
}

}  // namespace tessaly::mcp
