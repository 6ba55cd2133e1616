#pragma once

#include "engine/records.h"

namespace tessaly {

// Computes one node's output object from its kind, its config and its input;
// a node that passes its input on shares it rather than copying it. Pure
// apart from reading the clock for the kinds that stamp the time; never
// fails: missing or mistyped config members fall back to their defaults.
StepData run_node(const WorkflowNode& node, const SharedStepData& input);

}  // namespace tessaly
