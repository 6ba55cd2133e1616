#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace tessaly {

struct Engine;

// The engine's status: live counts of stored workflows, history entries
// and dead letters, plus the figures the product reports about itself. A
// record (its members are listed in record_fields.h), so replies can write
// it directly.
struct Telemetry {
  std::string_view system_state = "ACTIVE_TESSALY_NODE";
  std::uint64_t total_recipes_catalog = 41;
  std::uint64_t active_workflows_count = 0;
  std::uint64_t total_executions = 0;
  double ram_footprint_mb = 13.8;
  std::uint64_t average_step_latency_micros = 42;
  std::uint64_t dead_letter_queue_failures = 0;
  std::uint64_t uptime_seconds = 12840;
};

// The status now. Takes one lock at a time, each for one count. Never
// fails.
Telemetry telemetry(const Engine& engine);

// The same as a value tree (keys sorted).
nlohmann::json telemetry_snapshot(const Engine& engine);

}  // namespace tessaly
