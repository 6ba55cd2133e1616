#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/records.h"
#include "engine/result.h"

namespace tessaly {

struct Engine;

// Runs the workflow stored under `workflow_id` (exact match) with `payload`
// as the first node's input: nodes in list order, each output becoming the
// next input. Counts the run on the stored workflow and appends the result
// to the history, which shares it with the caller. The only error is
// "Workflow '<id>' not found", which changes nothing. Thread-safe; no engine
// lock is held while nodes run.
Result<SharedExecutionResult> execute_workflow(Engine& engine, std::string_view workflow_id,
                                               nlohmann::json payload);

}  // namespace tessaly
