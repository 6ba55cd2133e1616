#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/result.h"
#include "mcp/message_encoder.h"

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
// read only from an object, missing or mistyped ones take their defaults),
// which the tool may take values out of. Returns nullopt when no tool has
// that name; otherwise writes the tool's output as two-space pretty JSON to
// `output`, or returns the engine's error (`output` may then hold part of
// an output).
std::optional<Status> call_tool(Engine& engine, std::string_view name, nlohmann::json arguments,
                                ToolTextWriter& output);

// The same with the arguments given as JSON text that the quick reader
// takes (text/plain_json.h), read as the tool needs them; empty text for
// none. The run tool reads its fields straight from the text.
std::optional<Status> call_tool_on_text(Engine& engine, std::string_view name,
                                        std::string_view arguments, ToolTextWriter& output);

}  // namespace tessaly::mcp
