#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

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
// Returns nullopt when no tool has that name; otherwise appends the tool's
// output to `text`, rendered as two-space pretty JSON, or returns the
// engine's error (`text` may then hold part of an output).
std::optional<Status> call_tool(Engine& engine, std::string_view name,
                                const nlohmann::json& arguments, std::string& text);

}  // namespace tessaly::mcp
