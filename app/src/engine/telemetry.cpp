/*
 * Builds the engine's status by reading three live counts one after another, so they may come from
 * different moments; the other members keep the record's defaults.
 */
#include "engine/telemetry.h"

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/record_json.h"
#include "self_healing/corvane_master_facade.h"

namespace tessaly {

Telemetry telemetry(const Engine& engine) {
  Telemetry status;
  status.active_workflows_count = engine.workflows->size();
  status.total_executions = engine.history->size();
  status.dead_letter_queue_failures = engine.components->dead_letter_count();
  return status;
}

nlohmann::json telemetry_snapshot(const Engine& engine) { return telemetry(engine); }

}  // namespace tessaly
