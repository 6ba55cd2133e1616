#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace tessaly::mcp {

// Serves one request line (its line end removed) and returns the reply line,
// ending in LF, or nothing: blank lines and notifications get no reply. A line
// that is not UTF-8 or not a request gets the -32700 parse-error reply.
// Never throws.
std::optional<std::string> answer_request_line(const EngineHandle& engine, std::string_view line);

// The same, appending the reply line to `reply`; returns whether there is
// one. Lets a caller keep one buffer for every reply.
bool append_reply_line(const EngineHandle& engine, std::string_view line, std::string& reply);

}  // namespace tessaly::mcp
