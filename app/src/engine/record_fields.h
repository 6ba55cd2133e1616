#pragma once

// The one list of each record's JSON members, in declaration order. Every
// writing of a record (sorted value tree, ordered tree, direct text) walks
// these lists, so a member is added or renamed in one place.
// `visit(key, value)` is called once per member.

#include "engine/recipe_catalog.h"
#include "engine/records.h"
#include "engine/telemetry.h"

namespace tessaly {

template <typename Visit>
void visit_fields(const WorkflowNode& node, Visit&& visit) {
  visit("id", node.id);
  visit("name", node.name);
  visit("node_type", node_type_name(node.node_type));
  visit("config", node.config);
  visit("position_x", node.position_x);
  visit("position_y", node.position_y);
}

template <typename Visit>
void visit_fields(const Connection& connection, Visit&& visit) {
  visit("from_node", connection.from_node);
  visit("from_port", connection.from_port);
  visit("to_node", connection.to_node);
  visit("to_port", connection.to_port);
}

template <typename Visit>
void visit_fields(const Workflow& workflow, Visit&& visit) {
  visit("id", workflow.id);
  visit("name", workflow.name);
  visit("description", workflow.description);
  visit("is_active", workflow.is_active);
  visit("nodes", workflow.nodes);
  visit("connections", workflow.connections);
  visit("created_at", workflow.created_at);
  visit("execution_count", workflow.execution_count);
  visit("last_execution_utc", workflow.last_execution_utc);
}

template <typename Visit>
void visit_fields(const StepResult& step, Visit&& visit) {
  visit("node_id", step.node_id);
  visit("node_name", step.node_name);
  visit("status", step.status);
  visit("latency_micros", step.latency_micros);
  visit("input_data", step.input_data);
  visit("output_data", step.output_data);
}

template <typename Visit>
void visit_fields(const ExecutionResult& result, Visit&& visit) {
  visit("workflow_id", result.workflow_id);
  visit("execution_id", result.execution_id);
  visit("success", result.success);
  visit("total_latency_micros", result.total_latency_micros);
  visit("steps", result.steps);
  visit("timestamp_utc", result.timestamp_utc);
}

template <typename Visit>
void visit_fields(const Recipe& recipe, Visit&& visit) {
  visit("id", recipe.id);
  visit("app_code", recipe.app_code);
  visit("title", recipe.title);
  visit("category", recipe.category);
  visit("monopoly_slain", recipe.monopoly_slain);
  visit("description", recipe.description);
  visit("default_workflow", recipe.default_workflow);
}

// In key order: the status is only ever written with sorted keys, and a
// list in key order is written in one visit.
template <typename Visit>
void visit_fields(const Telemetry& status, Visit&& visit) {
  visit("active_workflows_count", status.active_workflows_count);
  visit("average_step_latency_micros", status.average_step_latency_micros);
  visit("dead_letter_queue_failures", status.dead_letter_queue_failures);
  visit("ram_footprint_mb", status.ram_footprint_mb);
  visit("system_state", status.system_state);
  visit("total_executions", status.total_executions);
  visit("total_recipes_catalog", status.total_recipes_catalog);
  visit("uptime_seconds", status.uptime_seconds);
}

}  // namespace tessaly
