#pragma once

#include <string>
#include <string_view>

#include "engine/engine.h"

namespace tessaly::mcp {

// Serves one message line (its line end removed): appends the reply line,
// ending in LF, to `reply` and returns true, or returns false: blank lines
// and notifications get no reply. A line that is not UTF-8 or not a request
// gets the -32700 parse-error reply. Appending lets the bridge keep one
// buffer for every reply. Never throws.
bool append_reply_line(const EngineHandle& engine, std::string_view line, std::string& reply);

}  // namespace tessaly::mcp
