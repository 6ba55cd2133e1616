#pragma once

#include <memory>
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

// The execution history, oldest first.
std::vector<SharedExecutionResult> execution_history(const Engine& engine);

}  // namespace tessaly
