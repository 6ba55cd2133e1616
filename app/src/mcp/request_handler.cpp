#include "mcp/request_handler.h"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>
#include <variant>

#include "mcp/mcp_tools.h"
#include "mcp/message_encoder.h"
#include "tessaly_version.h"

namespace tessaly::mcp {

namespace {

using nlohmann::json;
using namespace std::string_view_literals;  // keys compared without strlen

// What a method produced: its result, or the error object to reply with.
using MethodOutcome = std::variant<JsonRpcResult, JsonRpcError>;

JsonRpcError method_not_found(std::string_view name) {
  return {kMethodNotFound, fmt::format("Method not found: {}", name)};
}

MethodOutcome initialize(Engine& /*engine*/, const JsonRpcRequest& /*request*/) {
  // The same answer whatever protocol version the client asks for.
  return JsonRpcResult(json{
      {"capabilities", {{"tools", json::object()}}},
      {"protocolVersion", "2024-11-05"},
      {"serverInfo", {{"name", "tessaly-corvane-mcp"}, {"version", kMcpServerVersion}}},
  });
}

MethodOutcome list_tools(Engine& /*engine*/, const JsonRpcRequest& /*request*/) {
  // The list never changes; written once, it costs a copy per request rather
  // than building and writing some fifty values.
  static const std::string encoded_tool_list = encode_value(tool_list());
  return JsonRpcResult(EncodedJson{encoded_tool_list});
}

MethodOutcome call_tool(Engine& engine, const JsonRpcRequest& request) {
  static const json no_arguments = json::object();
  const json* params = request.params ? &*request.params : nullptr;
  const bool has_members = params != nullptr && params->is_object();

  std::string_view name;
  const json* arguments = &no_arguments;
  if (has_members) {
    const auto found_name = params->find("name"sv);
    if (found_name != params->end() && found_name->is_string()) {
      name = found_name->get_ref<const std::string&>();
    }
    const auto found_arguments = params->find("arguments"sv);
    if (found_arguments != params->end()) arguments = &*found_arguments;
  }

  // Kept per thread: tool outputs run to kilobytes, and a fresh buffer each
  // time costs more than the tool's own work on small workflows.
  thread_local std::string text;
  text.clear();
  // Written already escaped, as it will stand inside the reply's string.
  ToolOutput output{text, JsonForm::string_content};
  const auto outcome = mcp::call_tool(engine, name, *arguments, output);
  if (!outcome) return method_not_found(name);
  if (!outcome->ok()) {
    return JsonRpcError{kInternalError,
                        fmt::format("Execution error: {}", outcome->error().message)};
  }
  return JsonRpcResult(ToolText{text});
}

// MCP requires every receiver to answer ping, with an empty result.
MethodOutcome ping(Engine& /*engine*/, const JsonRpcRequest& /*request*/) { return json::object(); }

struct Method {
  std::string_view name;
  MethodOutcome (*answer)(Engine& engine, const JsonRpcRequest& request);
};

constexpr std::array<Method, 4> kMethods = {{
    {"initialize", initialize},
    {"tools/list", list_tools},
    {"tools/call", call_tool},
    {"ping", ping},
}};

MethodOutcome dispatch(Engine& engine, const JsonRpcRequest& request) {
  for (const Method& method : kMethods) {
    if (method.name == request.method) return method.answer(engine, request);
  }
  return method_not_found(request.method);
}

}  // namespace

JsonRpcResponse handle_request(const EngineHandle& engine, const JsonRpcRequest& request) {
  JsonRpcResponse response;
  response.id = request.id.value_or(nullptr);
  MethodOutcome outcome = dispatch(*engine, request);
  if (auto* result = std::get_if<JsonRpcResult>(&outcome)) {
    response.result = std::move(*result);
  } else {
    response.error = std::move(std::get<JsonRpcError>(outcome));
  }
  return response;
}

}  // namespace tessaly::mcp
