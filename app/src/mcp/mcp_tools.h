#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "text/json_text.h"
#include "engine/result.h"

namespace tessaly {
struct Engine;
}

namespace tessaly::mcp {

// The six tools through which an assistant reaches the engine, kept in one
// table that serves both "tools/list" and "tools/call". Stateless; safe to
// use from any thread.

// {"tools": [...]}: every tool's descriptor, in table order.
nlohmann::json tool_list();

// Runs the tool named `name` with `arguments` (any JSON value; members are
// read only from an object, missing or mistyped ones take their defaults).
// Where a tool's output goes: appended to `text` as two-space pretty JSON,
// in `form` (JsonForm::string_content when it is to travel as a string).
struct ToolOutput {
  std::string& text;
  JsonForm form = JsonForm::text;
};

// Returns nullopt when no tool has that name; otherwise appends the tool's
// output, or returns the engine's error (the text may then hold part of an
// output).
std::optional<Status> call_tool(Engine& engine, std::string_view name,
                                const nlohmann::json& arguments, ToolOutput& output);

}  // namespace tessaly::mcp
