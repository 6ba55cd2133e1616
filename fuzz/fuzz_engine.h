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
#include "engine/executor.h"
#include "self_healing/corvane_master_facade.h"

namespace tessaly::fuzzing {

inline constexpr std::size_t kHistoryLimit = 100;

inline EngineHandle settled_engine() {
  EngineHandle engine = assemble_engine();
  for (std::size_t run = 0; run <= kHistoryLimit; ++run) {
    (void)execute_workflow(*engine, "recipe_kb1_corvane", nlohmann::json::object());
  }
  auto& dispatcher = *engine->components->dispatcher;
  for (std::size_t event = 0; event <= workflow_engine::LocalWebhookDispatcher::kEventLogLimit;
       ++event) {
    workflow_engine::dispatch_webhook(dispatcher, "/webhook/settle", nlohmann::json::object());
  }
  return engine;
}

}  // namespace tessaly::fuzzing
