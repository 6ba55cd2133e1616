#pragma once

#include "engine/engine.h"
#include "engine/result.h"
#include "main/cli.h"
#include "main/exit_status.h"

namespace tessaly {

class Runtime;

// Carries out the chosen command on the calling thread with the shared
// engine; `runtime` serves the tasks a server command spawns. Returns the
// status to end with once the command has reported its own outcome (Success,
// or CommandFailed after a `run` that could not execute), or the error a
// command returned, which the caller prints. Long-running commands (`ui`,
// `daemon`, `mcp`) return only when their server or bridge stops.
Result<ExitStatus> run_command(const Cli& cli, const EngineHandle& engine, Runtime& runtime);

}  // namespace tessaly
