#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "text/json_text.h"

namespace workflow_engine {
struct DispatchReceipt;
}

namespace tessaly {

struct WorkflowNode;
struct Connection;
struct Workflow;
struct StepResult;
struct ExecutionResult;
struct Recipe;
struct Telemetry;

// Each record has one JSON form, written in one of two ways:
//  - as a value tree (nlohmann::json): every object's keys come out in
//    ascending byte order; the HUD writes replies this way;
//  - directly: a record's members keep their declaration order while
//    free-form values inside (config, payloads, outputs) stay sorted; the
//    MCP bridge shows tool output this way. Either as an ordered tree
//    (nlohmann::ordered_json) or, without building a tree, straight to
//    two-space pretty text.
// The to_json overloads are found by argument-dependent lookup, so
// `nlohmann::json value = workflows;` converts whole lists.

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
void to_json(nlohmann::json& out, const Recipe& recipe);
void to_json(nlohmann::json& out, const Telemetry& status);
void to_json(nlohmann::ordered_json& out, const Recipe& recipe);

// Direct writing as two-space pretty text, appended to `out`; the same text
// as `nlohmann::ordered_json(record).dump(2)`. Never throws on text that is
// not UTF-8 (such bytes become U+FFFD). `form` as for append_json.
void append_pretty(std::string& out, const ExecutionResult& result, JsonForm form = JsonForm::Text);
void append_pretty(std::string& out, const std::vector<Workflow>& workflows,
                   JsonForm form = JsonForm::Text);
void append_pretty(std::string& out, const std::vector<Recipe>& recipes,
                   JsonForm form = JsonForm::Text);

// Direct writing as compact text with every object's keys sorted, appended
// to `out`; the same text as `nlohmann::json(record).dump()` (the value-tree
// form) without building the tree.
void append_compact(std::string& out, const ExecutionResult& result);
void append_compact(std::string& out,
                    const std::vector<std::shared_ptr<const ExecutionResult>>& results);
void append_compact(std::string& out, const Workflow& workflow);
void append_compact(std::string& out, const std::vector<Workflow>& workflows);
void append_compact(std::string& out, const std::vector<Recipe>& recipes);
void append_compact(std::string& out, const Telemetry& status);
// For the engine's own use: a face has no receipt to write.
void append_compact(std::string& out, const workflow_engine::DispatchReceipt& receipt);

}  // namespace tessaly
