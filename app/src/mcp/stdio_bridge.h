#pragma once

#include "engine/engine.h"
#include "engine/result.h"

namespace tessaly {

namespace mcp {
class ByteSource;
class ByteSink;
}  // namespace mcp

// Serves MCP (JSON-RPC 2.0, one message per line) on standard input and
// output until input ends. Returns success at the end of input, or the
// error that stopped reading or writing.
Status run_stdio_bridge(const EngineHandle& engine);

// The same over any pair of byte streams: reads a line, answers it, writes
// and flushes the reply, then reads the next. A line longer than
// mcp::kMaxLineBytes is skipped and answered with a parse error.
Status run_stdio_bridge(const EngineHandle& engine, mcp::ByteSource& input, mcp::ByteSink& output);

}  // namespace tessaly
