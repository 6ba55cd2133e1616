#pragma once

#include "engine/engine.h"
#include "engine/result.h"
#include "main/cli.h"

namespace tessaly {

class Runtime;

// The commands that turn the process into a long-lived face of the engine.
// Each returns only when its server or bridge stops, with its error if any.

// `ui`: the banner, then, once 127.0.0.1 at the port is bound, the start
// lines with the port bound, then the Web HUD served on the run time's
// workers. A port that cannot be bound is an error that says which address
// failed and what to do.
Status ui_command(const cli::Ui& command, const EngineHandle& engine, Runtime& runtime);

// `daemon`: the banner, then, once the port is bound, the daemon's own lines
// and the Web HUD as `ui`.
Status daemon_command(const cli::Daemon& command, const EngineHandle& engine, Runtime& runtime);

// `mcp`: the MCP bridge on standard input and output. Prints nothing of its
// own, since standard output carries the protocol.
Status mcp_command(const EngineHandle& engine);

}  // namespace tessaly
