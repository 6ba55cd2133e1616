#include "mcp/message_encoder.h"

#include <fmt/format.h>

namespace tessaly::mcp {

namespace {

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

void append_result(std::string& line, const JsonRpcResult& result) {
  if (const auto* encoded = std::get_if<EncodedJson>(&result)) {
    line += encoded->text;
  } else {
    line += compact(std::get<nlohmann::json>(result));
  }
}

nlohmann::json error_object(const JsonRpcError& error) {
  return {{"code", error.code}, {"message", error.message}};
}

}  // namespace

std::string encode_response(const JsonRpcResponse& response) {
  // The envelope is a record and keeps its member order; only the values
  // inside are free-form.
  std::string line = R"({"jsonrpc":"2.0","id":)";
  line += compact(response.id);
  if (response.error) {
    line += R"(,"error":)";
    line += compact(error_object(*response.error));
  } else {
    line += R"(,"result":)";
    if (response.result) {
      append_result(line, *response.result);
    } else {
      line += "null";
    }
  }
  line += "}\n";
  return line;
}

std::string encode_value(const nlohmann::json& value) { return compact(value); }

std::string encode_parse_error(std::string_view description) {
  const nlohmann::json reply = {
      {"jsonrpc", "2.0"},
      {"id", nullptr},
      {"error", error_object({kParseError, fmt::format("Parse error: {}", description)})},
  };
  return compact(reply) + '\n';
}

}  // namespace tessaly::mcp
