#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tessaly {

struct Engine;

// The engine's status object: live counts of stored workflows, history
// entries and dead letters, plus the figures the product reports about
// itself. Takes one lock at a time, each for one count. Never fails.
nlohmann::json telemetry_snapshot(const Engine& engine);

}  // namespace tessaly
