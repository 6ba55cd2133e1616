#pragma once

#include "engine/engine.h"
#include "engine/result.h"
#include "main/cli.h"

namespace tessaly {

class Runtime;

// The commands that turn the process into a long-lived face of the engine.
// Each returns only when its server or bridge stops, with its error if any.

// `ui`: the banner, then the Web HUD on 127.0.0.1 at the port, served on
// the run time's workers.
Status ui_command(const cli::Ui& command, const EngineHandle& engine, Runtime& runtime);

// `daemon`: the banner and the daemon's own lines, then the Web HUD as `ui`.
Status daemon_command(const cli::Daemon& command, const EngineHandle& engine, Runtime& runtime);

// `mcp`: the MCP bridge on standard input and output. Prints nothing of its
// own, since standard output carries the protocol.
Status mcp_command(const EngineHandle& engine);

}  // namespace tessaly
