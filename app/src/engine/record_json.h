#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>

namespace tessaly {

struct WorkflowNode;
struct Connection;
struct Workflow;
struct StepResult;
struct ExecutionResult;

// Each record has one JSON form, written in one of two ways:
//  - as a value tree (nlohmann::json): every object's keys come out in
//    ascending byte order; the HUD writes replies this way;
//  - directly (nlohmann::ordered_json): a record's members keep their
//    declaration order while free-form values inside (config, payloads,
//    outputs) stay sorted; the MCP bridge writes tool output this way.
// Found by argument-dependent lookup, so `nlohmann::json value = workflows;`
// converts whole lists.

void to_json(nlohmann::json& out, const WorkflowNode& node);
void to_json(nlohmann::ordered_json& out, const WorkflowNode& node);
void to_json(nlohmann::json& out, const Connection& connection);
void to_json(nlohmann::ordered_json& out, const Connection& connection);
void to_json(nlohmann::json& out, const Workflow& workflow);
void to_json(nlohmann::ordered_json& out, const Workflow& workflow);
void to_json(nlohmann::json& out, const StepResult& step);
void to_json(nlohmann::ordered_json& out, const StepResult& step);
void to_json(nlohmann::json& out, const ExecutionResult& result);
void to_json(nlohmann::ordered_json& out, const ExecutionResult& result);
void to_json(nlohmann::json& out, const std::shared_ptr<const ExecutionResult>& result);
void to_json(nlohmann::ordered_json& out, const std::shared_ptr<const ExecutionResult>& result);

}  // namespace tessaly
