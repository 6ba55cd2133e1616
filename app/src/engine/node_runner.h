#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tessaly {

struct WorkflowNode;

// Computes one node's output object from its kind, its config and its input.
// Pure apart from reading the clock for the kinds that stamp the time; never
// fails: missing or mistyped config members fall back to their defaults.
nlohmann::json run_node(const WorkflowNode& node, const nlohmann::json& input);

}  // namespace tessaly
