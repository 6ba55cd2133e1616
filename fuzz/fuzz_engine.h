#pragma once

// The engine the fuzz targets share: assembled once per process, with its
// bounded stores (the execution history, the webhook event log) already
// full. Each input then keeps nothing behind on balance, so libFuzzer's
// per-input leak check (which scans the whole heap, and runs whenever an
// input allocated more than it freed) stays quiet unless memory really is
// kept, instead of running on every input while the stores fill up.

#include <nlohmann/json.hpp>

#include <cstddef>

#include "dispatcher/local_webhook_dispatcher.h"
#include "engine/engine.h"
#include "engine/execution_history.h"
#include "engine/executor.h"
#include "engine/kept_texts.h"

namespace tessaly::fuzzing {

inline EngineHandle settled_engine() {
  EngineHandle engine = assemble_engine();
  for (std::size_t run = 0; run <= ExecutionHistory::kHistoryLimit; ++run) {
    (void)execute_workflow(*engine, "recipe_kb1_corvane", nlohmann::json::object());
  }
  for (std::size_t event = 0; event <= workflow_engine::LocalWebhookDispatcher::kEventLogLimit;
       ++event) {
    webhook_receipt(*engine, "/webhook/settle", nlohmann::json::object());
  }
  // The history keeps each entry's text once read; read it now, so that a
  // later read keeps only the texts of runs the inputs added.
  (void)history_text(*engine);
  return engine;
}

}  // namespace tessaly::fuzzing
