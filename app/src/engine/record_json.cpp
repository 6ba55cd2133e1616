#include "engine/record_json.h"

#include <nlohmann/json.hpp>

#include "engine/records.h"

namespace tessaly {

namespace {

// One builder serves both writings: members are added in declaration order,
// which the sorted tree discards and the ordered one keeps. Free-form values
// are sorted trees already, and converting one keeps that order.

template <typename Json>
Json node_json(const WorkflowNode& node) {
  Json out = Json::object();
  out["id"] = node.id;
  out["name"] = node.name;
  out["node_type"] = node_type_name(node.node_type);
  out["config"] = Json(node.config);
  out["position_x"] = node.position_x;
  out["position_y"] = node.position_y;
  return out;
}

template <typename Json>
Json connection_json(const Connection& connection) {
  Json out = Json::object();
  out["from_node"] = connection.from_node;
  out["from_port"] = connection.from_port;
  out["to_node"] = connection.to_node;
  out["to_port"] = connection.to_port;
  return out;
}

template <typename Json>
Json workflow_json(const Workflow& workflow) {
  Json out = Json::object();
  out["id"] = workflow.id;
  out["name"] = workflow.name;
  out["description"] = workflow.description;
  out["is_active"] = workflow.is_active;
  out["nodes"] = workflow.nodes;
  out["connections"] = workflow.connections;
  out["created_at"] = workflow.created_at;
  out["execution_count"] = workflow.execution_count;
  out["last_execution_utc"] =
      workflow.last_execution_utc ? Json(*workflow.last_execution_utc) : Json(nullptr);
  return out;
}

template <typename Json>
Json step_json(const StepResult& step) {
  Json out = Json::object();
  out["node_id"] = step.node_id;
  out["node_name"] = step.node_name;
  out["status"] = step.status;
  out["latency_micros"] = step.latency_micros;
  out["input_data"] = Json(step.input_data);
  out["output_data"] = Json(step.output_data);
  return out;
}

template <typename Json>
Json execution_json(const ExecutionResult& result) {
  Json out = Json::object();
  out["workflow_id"] = result.workflow_id;
  out["execution_id"] = result.execution_id;
  out["success"] = result.success;
  out["total_latency_micros"] = result.total_latency_micros;
  out["steps"] = result.steps;
  out["timestamp_utc"] = result.timestamp_utc;
  return out;
}

}  // namespace

void to_json(nlohmann::json& out, const WorkflowNode& node) {
  out = node_json<nlohmann::json>(node);
}
void to_json(nlohmann::ordered_json& out, const WorkflowNode& node) {
  out = node_json<nlohmann::ordered_json>(node);
}
void to_json(nlohmann::json& out, const Connection& connection) {
  out = connection_json<nlohmann::json>(connection);
}
void to_json(nlohmann::ordered_json& out, const Connection& connection) {
  out = connection_json<nlohmann::ordered_json>(connection);
}
void to_json(nlohmann::json& out, const Workflow& workflow) {
  out = workflow_json<nlohmann::json>(workflow);
}
void to_json(nlohmann::ordered_json& out, const Workflow& workflow) {
  out = workflow_json<nlohmann::ordered_json>(workflow);
}
void to_json(nlohmann::json& out, const StepResult& step) { out = step_json<nlohmann::json>(step); }
void to_json(nlohmann::ordered_json& out, const StepResult& step) {
  out = step_json<nlohmann::ordered_json>(step);
}
void to_json(nlohmann::json& out, const ExecutionResult& result) {
  out = execution_json<nlohmann::json>(result);
}
void to_json(nlohmann::ordered_json& out, const ExecutionResult& result) {
  out = execution_json<nlohmann::ordered_json>(result);
}

void to_json(nlohmann::json& out, const std::shared_ptr<const ExecutionResult>& result) {
  to_json(out, *result);
}
void to_json(nlohmann::ordered_json& out, const std::shared_ptr<const ExecutionResult>& result) {
  to_json(out, *result);
}

}  // namespace tessaly
