#pragma once

#include "engine/engine.h"
#include "engine/result.h"

namespace tessaly {

// Serves MCP (JSON-RPC 2.0, one message per line) on standard input and
// output until input ends. Returns success at the end of input, or the
// error that stopped reading or writing.
Status run_stdio_bridge(const EngineHandle& engine);

}  // namespace tessaly
