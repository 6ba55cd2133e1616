#include "mcp/mcp_tools.h"

#include <array>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "engine/engine.h"
#include "engine/executor.h"
#include "engine/recipe_catalog.h"
#include "engine/record_json.h"
#include "engine/run_fields.h"
#include "engine/telemetry.h"
#include "text/json_document.h"
#include "text/json_member.h"
#include "text/plain_json.h"

namespace tessaly::mcp {

namespace {

using nlohmann::json;

struct ToolArgument {
  std::string_view name;
  std::string_view type;
  std::string_view description;
};

struct Tool {
  std::string_view name;
  std::string_view description;
  std::span<const ToolArgument> arguments;
  std::span<const std::string_view> required;
  // The arguments are the call's own: a tool may move values out of them.
  Status (*run)(Engine& engine, json& arguments, ToolTextWriter& output);
  // The same from the run fields read from the arguments' text, for the
  // tool clients call most; the others have their arguments read as a tree.
  Status (*run_on_fields)(Engine& engine, RunFields& arguments, ToolTextWriter& output) = nullptr;
};

// Tool output of free-form values: sorted keys at every level. Records are
// written directly, in declaration order (write_records).
Status render(const json& document, ToolTextWriter& output) {
  output.write(document);
  return ok_status();
}

Status run_status(Engine& engine, json& /*arguments*/, ToolTextWriter& output) {
  return render(json{{"telemetry", telemetry_snapshot(engine)}}, output);
}

Status run_list_workflows(Engine& engine, json& /*arguments*/, ToolTextWriter& output) {
  output.write_records(list_workflows(engine));
  return ok_status();
}

Status write_run(Engine& engine, std::string_view workflow_id, json payload,
                 ToolTextWriter& output) {
  auto result = execute_workflow(engine, workflow_id, std::move(payload));
  if (!result.ok()) return result.error();
  output.write_records(*result.value());
  return ok_status();
}

// The payload of a run that names none. Made only when needed: most calls
// carry one.
json default_payload() { return {{"amount", 1500}}; }

Status run_run_workflow(Engine& engine, json& arguments, ToolTextWriter& output) {
  const std::string_view workflow_id = string_member_or(arguments, "workflow_id", "");
  json* payload = find_member(arguments, "payload");
  return write_run(engine, workflow_id,
                   payload != nullptr ? std::move(*payload) : default_payload(), output);
}

// The HUD's run reads the same fields from its body.
Status run_run_workflow_on_fields(Engine& engine, RunFields& fields, ToolTextWriter& output) {
  return write_run(engine, fields.workflow_id.value_or(""),
                   fields.payload ? std::move(*fields.payload) : default_payload(), output);
}

Status run_trigger_webhook(Engine& engine, json& arguments, ToolTextWriter& output) {
  const std::string_view path = string_member_or(arguments, "path", "/webhook/inbound");
  json* body = find_member(arguments, "body");
  return render(webhook_receipt(engine, path, body != nullptr ? std::move(*body) : json::object()),
                output);
}

Status run_organize_files(Engine& engine, json& arguments, ToolTextWriter& output) {
  const std::string_view directory = string_member_or(arguments, "directory", "Downloads");
  return render(organizer_report(engine, directory), output);
}

Status run_list_recipes(Engine& /*engine*/, json& /*arguments*/, ToolTextWriter& output) {
  output.write_records(recipe_catalog());
  return ok_status();
}

constexpr std::array<ToolArgument, 2> kRunWorkflowArguments = {{
    {"workflow_id", "string", "The ID of the target workflow to run"},
    {"payload", "object", "JSON event payload to pass into trigger node"},
}};
constexpr std::array<std::string_view, 1> kRunWorkflowRequired = {"workflow_id"};

constexpr std::array<ToolArgument, 2> kTriggerWebhookArguments = {{
    {"path", "string", "The route path e.g. /webhook/inbound"},
    {"body", "object", "JSON payload"},
}};
constexpr std::array<std::string_view, 2> kTriggerWebhookRequired = {"path", "body"};

constexpr std::array<ToolArgument, 1> kOrganizeFilesArguments = {{
    {"directory", "string", "Directory to organize e.g. Downloads"},
}};

// In the order "tools/list" shows them.
constexpr std::array<Tool, 6> kTools = {{
    {"corvane_status",
     "Get the real-time telemetry, memory footprint and execution statistics of Tessaly Corvane "
     "Studio.",
     {},
     {},
     run_status},
    {"corvane_list_workflows",
     "List all registered DAG workflows, node counts, and last execution logs.",
     {},
     {},
     run_list_workflows},
    {"corvane_run_workflow",
     "Execute a registered DAG automation workflow in sub-millisecond time with custom input "
     "data.",
     kRunWorkflowArguments, kRunWorkflowRequired, run_run_workflow, run_run_workflow_on_fields},
    {"corvane_trigger_webhook",
     "Send an event to the loopback HTTP webhook router (<0.2ms zero-cloud dispatch).",
     kTriggerWebhookArguments, kTriggerWebhookRequired, run_trigger_webhook},
    {"corvane_organize_files",
     "Trigger the Pellam-style automated desktop file and invoice sorter on a directory.",
     kOrganizeFilesArguments,
     {},
     run_organize_files},
    {"corvane_list_recipes",
     "List all 41 pre-configured tessaly recipes and monopoly killers (Tamblin, Ostrel, Pellam, "
     "Skarn).",
     {},
     {},
     run_list_recipes},
}};

// Default nlohmann objects sort their keys, so the order of the argument array does not show: for
// corvane_run_workflow, "properties" holds payload before workflow_id.
json descriptor(const Tool& tool) {
  json properties = json::object();
  for (const ToolArgument& argument : tool.arguments) {
    properties[std::string(argument.name)] = {{"description", argument.description},
                                              {"type", argument.type}};
  }
  json schema = {{"properties", std::move(properties)}, {"type", "object"}};
  // Left out when empty, whereas "properties" is present even then, as {}.
  if (!tool.required.empty()) schema["required"] = tool.required;
  return {
      {"description", tool.description}, {"inputSchema", std::move(schema)}, {"name", tool.name}};
}

const Tool* find_tool(std::string_view name) {
  for (const Tool& tool : kTools) {
    if (tool.name == name) return &tool;
  }
  return nullptr;
}

}  // namespace

json tool_list() {
  json tools = json::array();
  for (const Tool& tool : kTools) tools.push_back(descriptor(tool));
  return {{"tools", std::move(tools)}};
}

std::optional<Status> call_tool(Engine& engine, std::string_view name, json arguments,
                                ToolTextWriter& output) {
  const Tool* tool = find_tool(name);
  if (tool == nullptr) return std::nullopt;
  return tool->run(engine, arguments, output);
}

bool read_tool_arguments(std::string_view name, std::string_view text, std::size_t& end,
                         ToolArguments& arguments) {
  const Tool* tool = find_tool(name);
  if (tool != nullptr && tool->run_on_fields != nullptr) {
    if (!read_plain_run_fields_prefix(text, end, arguments.read.emplace<RunFields>())) return false;
  } else {
    auto tree = read_plain_json_prefix(text, kMaxJsonDepth, end);
    if (!tree) return false;
    arguments.read.emplace<json>(std::move(*tree));
  }
  arguments.tool = name;
  arguments.text = text.substr(0, end);
  return true;
}

std::optional<Status> call_tool(Engine& engine, std::string_view name, ToolArguments& arguments,
                                ToolTextWriter& output) {
  const Tool* tool = find_tool(name);
  if (tool == nullptr) return std::nullopt;
  if (arguments.tool != name) {
    // Read for the tool an earlier "name" member named.
    std::size_t end = 0;
    ToolArguments again;
    if (!read_tool_arguments(name, arguments.text, end, again)) {
      return call_tool(engine, name, json::object(), output);
    }
    arguments = std::move(again);
  }
  if (auto* fields = std::get_if<RunFields>(&arguments.read)) {
    return tool->run_on_fields(engine, *fields, output);
  }
  return tool->run(engine, std::get<json>(arguments.read), output);
}

}  // namespace tessaly::mcp
