#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/result.h"
#include "main/cli.h"
#include "main/exit_status.h"

namespace tessaly {

// The console commands that finish by themselves. Each prints the banner,
// then its report lines in order, on the calling thread.

// `run`: executes the workflow and prints its report. An execution that
// fails is reported on standard error and gives CommandFailed, so that
// scripts calling the program see it; never an error value.
ExitStatus run_workflow_command(const cli::Run& command, Engine& engine);

// `sort`: prints the organizer's report for the directory text. Error: the
// report could not be written as JSON.
Status sort_command(const cli::Sort& command, const Engine& engine);

// `cron`: counts the catalog's recipes as scheduled jobs. Never fails.
Status cron_command();

// The payload of `run`: the default order when `text` is absent, else the
// text as one JSON document, else {"raw": text}.
nlohmann::json run_payload(const std::optional<std::string>& text);

// Microseconds as milliseconds in their shortest decimal form: 87 gives
// "0.087", 1500 gives "1.5", 2000 gives "2".
std::string millis_text(std::uint64_t micros);

}  // namespace tessaly
