#include "mcp/request_handler.h"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>
#include <variant>

#include "mcp/mcp_tools.h"
#include "mcp/message_encoder.h"
#include "tessaly_version.h"
#include "text/json_document.h"
#include "text/json_member.h"
#include "text/member_scanner.h"

namespace tessaly::mcp {

namespace {

using nlohmann::json;

// What a method produced: its result, or the error object to reply with.
using MethodOutcome = std::variant<JsonRpcResult, JsonRpcError>;

JsonRpcError method_not_found(std::string_view name) {
  return {kMethodNotFound, fmt::format("Method not found: {}", name)};
}

MethodOutcome initialize(Engine& /*engine*/, JsonRpcRequest& /*request*/) {
  // The same answer whatever protocol version the client asks for.
  return JsonRpcResult(json{
      {"capabilities", {{"tools", json::object()}}},
      {"protocolVersion", "2024-11-05"},
      {"serverInfo", {{"name", "tessaly-corvane-mcp"}, {"version", kMcpServerVersion}}},
  });
}

MethodOutcome tools_list(Engine& /*engine*/, JsonRpcRequest& /*request*/) {
  // The list never changes; written once, it costs a copy per request rather
  // than building and writing some fifty values.
  static const std::string encoded_tool_list = encode_value(tool_list());
  return JsonRpcResult(EncodedJson{encoded_tool_list});
}

// The params most clients send with "tools/call", {"name": "<printable
// ASCII without escapes>", "arguments": <value>} with either member or both
// in any order, read in one walk of the text the decoder checked: the name
// where it lies, the arguments as the tool named so far reads them.
// Anything else is read as a tree.
struct PlainToolCall {
  std::string_view name;
  std::optional<ToolArguments> arguments;
};

bool read_plain_tool_call(std::string_view params, PlainToolCall& call) {
  MemberScanner scanner(params);
  // A repeated member keeps its last value, as in a tree.
  const bool read = scanner.read_object([&](std::string_view member) {
    if (member == "name") {
      const auto name = scanner.plain_string();
      if (name) call.name = *name;
      return name.has_value();
    }
    if (member == "arguments") {
      return scanner.read_with([&](std::string_view rest) -> std::optional<std::size_t> {
        std::size_t end = 0;
        if (!read_tool_arguments(call.name, rest, end, call.arguments.emplace())) {
          return std::nullopt;
        }
        return end;
      });
    }
    return false;
  });
  return read;
}

MethodOutcome tools_call(Engine& engine, JsonRpcRequest& request) {
  ToolTextWriter output;
  std::string_view name;
  std::optional<Status> outcome;
  json params;  // what `name` views when the params are read as a tree
  if (PlainToolCall call; read_plain_tool_call(request.params_text, call)) {
    name = call.name;
    outcome = call.arguments ? call_tool(engine, name, *call.arguments, output)
                             : call_tool(engine, name, json::object(), output);
  } else {
    params = request.take_params().value_or(json());
    name = string_member_or(params, "name", "");
    // Taken out of the request, which is not read again.
    json* arguments = find_member(params, "arguments");
    outcome = call_tool(engine, name, arguments != nullptr ? std::move(*arguments) : json::object(),
                        output);
  }
  if (!outcome) return method_not_found(name);
  if (!outcome->ok()) {
    return JsonRpcError{kInternalError,
                        fmt::format("Execution error: {}", outcome->error().message)};
  }
  return JsonRpcResult(output.text());
}

// MCP requires every receiver to answer ping, with an empty result.
MethodOutcome ping(Engine& /*engine*/, JsonRpcRequest& /*request*/) {
  return JsonRpcResult(EncodedJson{"{}"});
}

struct Method {
  std::string_view name;
  MethodOutcome (*answer)(Engine& engine, JsonRpcRequest& request);
};

constexpr std::array<Method, 4> kMethods = {{
    {"initialize", initialize},
    {"tools/list", tools_list},
    {"tools/call", tools_call},
    {"ping", ping},
}};

MethodOutcome dispatch(Engine& engine, JsonRpcRequest& request) {
  for (const Method& method : kMethods) {
    if (method.name == request.method) return method.answer(engine, request);
  }
  return method_not_found(request.method);
}

}  // namespace

JsonRpcResponse handle_request(const EngineHandle& engine, JsonRpcRequest& request) {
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
