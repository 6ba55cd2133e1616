/*
 * Assembles the shared engine and offers free functions over it. They hold no state: each passes
 * its call on to the workflow store, the history or a component, and dereferences that member
 * without a check, so it needs an engine from assemble_engine().
 */
#include "engine/engine.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "engine/kept_texts.h"
#include "engine/recipe_catalog.h"
#include "engine/record_json.h"
#include "self_healing/corvane_master_facade.h"

namespace tessaly {

EngineHandle assemble_engine() {
  auto engine = std::make_shared<Engine>();
  engine->components = std::make_shared<workflow_engine::CorvaneMasterFacade>();
  engine->workflows = std::make_shared<WorkflowStore>();
  engine->history = std::make_shared<ExecutionHistory>();
  // The store has to exist first; all three members are set before the handle goes out.
  engine->workflows->register_workflows(default_workflows());
  return engine;
}

std::vector<Workflow> list_workflows(const Engine& engine) { return engine.workflows->list(); }

std::vector<SharedExecutionResult> execution_history(const Engine& engine) {
  // The list is new but the results are shared, so one dropped from the history later stays alive
  // for its holder.
  return engine.history->list();
}

void append_workflows_compact(std::string& out, const Engine& engine) {
  engine.workflows->append_compact(out);
}

std::shared_ptr<const PieceText> history_text(const Engine& engine) {
  return engine.history->compact_text();
}

std::shared_ptr<const std::string> run_text(const Engine& engine,
                                            const SharedExecutionResult& result) {
  // A result that has left the history still gets its text, written anew and not kept.
  return engine.history->entry_text(result);
}

nlohmann::json webhook_receipt(const Engine& engine, std::string_view path,
                               nlohmann::json payload) {
  // Moving the payload on spares a copy of the whole JSON tree.
  return workflow_engine::dispatch_webhook(*engine.components->dispatcher, path,
                                           std::move(payload));
}

std::string webhook_receipt_text(const Engine& engine, std::string_view path,
                                 nlohmann::json payload) {
  std::string text;
  append_compact(text, workflow_engine::dispatch_webhook(*engine.components->dispatcher, path,
                                                         std::move(payload)));
  return text;
}

nlohmann::json organizer_report(const Engine& engine, std::string_view directory) {
  return workflow_engine::organize_directory(*engine.components->organizer, directory);
}

}  // namespace tessaly
