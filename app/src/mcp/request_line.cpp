#include "mcp/request_line.h"

#include <fmt/format.h>

#include <exception>

#include "mcp/message_encoder.h"
#include "mcp/request_decoder.h"
#include "mcp/request_handler.h"
#include "engine/utf8_text.h"

namespace tessaly::mcp {

std::optional<std::string> answer_request_line(const EngineHandle& engine, std::string_view line) {
  if (!is_valid_utf8(line)) return encode_parse_error("stream did not contain valid UTF-8");
  if (is_blank(line)) return std::nullopt;

  // The decoder reports faults as values; what can still throw here (memory
  // exhaustion, a fault inside an engine operation) must not end the session.
  Result<JsonRpcRequest> request = Error{};
  try {
    request = decode_request(line);
  } catch (const std::exception& error) {
    return encode_parse_error(error.what());
  }
  if (!request.ok()) return encode_parse_error(request.error().message);

  JsonRpcResponse response;
  try {
    response = handle_request(engine, request.value());
  } catch (const std::exception& error) {
    response = {request.value().id.value_or(nullptr), std::nullopt,
                JsonRpcError{kInternalError, fmt::format("Execution error: {}", error.what())}};
  }
  if (request.value().is_notification()) return std::nullopt;
  return encode_response(response);
}

}  // namespace tessaly::mcp
