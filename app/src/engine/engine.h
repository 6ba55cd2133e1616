#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/execution_history.h"
#include "engine/records.h"
#include "engine/workflow_store.h"

namespace workflow_engine {
struct CorvaneMasterFacade;
}

namespace tessaly {

// The one shared engine: background components, the workflows it can run and
// the record of past executions. Handed to every face as a shared handle;
// all mutable state lies behind the locks of its members, so the handle may
// be used from any thread.
struct Engine {
  std::shared_ptr<workflow_engine::CorvaneMasterFacade> components;
  std::shared_ptr<WorkflowStore> workflows;
  std::shared_ptr<ExecutionHistory> history;
};

using EngineHandle = std::shared_ptr<Engine>;

// Builds the components and empty stores, then registers every catalog
// recipe's default workflow under its id. Runs once at start-up.
EngineHandle assemble_engine();

// Copies of every stored workflow, in registration order.
std::vector<Workflow> list_workflows(const Engine& engine);

// Appends every stored workflow, in registration order, as one JSON array in
// compact text with sorted keys.
void append_workflows_compact(std::string& out, const Engine& engine);

// The execution history, oldest first.
std::vector<SharedExecutionResult> execution_history(const Engine& engine);

// The texts the engine keeps of its history: engine/kept_texts.h.

// Hands `payload` to the components' webhook dispatcher as an event on
// `path` and returns its receipt {"event_id", "execution_latency_ms",
// "matched_route", "path", "status": "dispatched", "success"}. Never fails.
nlohmann::json webhook_receipt(const Engine& engine, std::string_view path, nlohmann::json payload);

// The same dispatch, its receipt written as compact text with sorted keys.
std::string webhook_receipt_text(const Engine& engine, std::string_view path,
                                 nlohmann::json payload);

// The file organizer's report for `directory`, which is echoed and never
// opened: {"files_processed", "latency_ms", "monitored_directory",
// "rules_active", "status": "sentinel_active"}. Never fails.
nlohmann::json organizer_report(const Engine& engine, std::string_view directory);

}  // namespace tessaly
