#pragma once

#include <memory>

#include "engine/records.h"

namespace tessaly {

// Computes one node's output from its kind, its config and its input; a
// node that passes its input on shares it rather than copying it, and the
// output refers to the node's name and config, keeping `node` alive. Pure
// apart from reading the clock for the kinds that stamp the time; never
// fails: missing or mistyped config members fall back to their defaults.
StepData run_node(const std::shared_ptr<const WorkflowNode>& node, const SharedStepData& input);

}  // namespace tessaly
