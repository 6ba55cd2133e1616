#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/result.h"
#include "engine/run_fields.h"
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

// A call's arguments read from JSON text ahead of the call, as the tool
// `tool` reads them: the run tool its fields where they lie, the others a
// value tree.
struct ToolArguments {
  std::string_view tool;  // whose reading this is
  std::string_view text;  // the arguments' text, should another tool read them
  // Read in place (nothing yet until they are): the arguments are moved
  // nowhere on their way to the tool.
  std::variant<std::monostate, nlohmann::json, RunFields> read;
};

// Reads the arguments at the start of `text`, which may go on after them,
// for the tool called `name` (any name: no tool reads a tree) into
// `arguments` (fresh); `end` is where they end. False when the plain reader
// (text/plain_json.h) would not take them.
bool read_tool_arguments(std::string_view name, std::string_view text, std::size_t& end,
                         ToolArguments& arguments);

// call_tool with arguments read ahead (read again if they were read for
// another tool).
std::optional<Status> call_tool(Engine& engine, std::string_view name, ToolArguments& arguments,
                                ToolTextWriter& output);

}  // namespace tessaly::mcp
