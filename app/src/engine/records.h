#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/record_json.h"  // the JSON forms travel with the records

namespace tessaly {

// The workflow records every part of the program exchanges. Plain values:
// copying one copies everything in it. Their JSON forms are in record_json.h.

// The kind of a node. The JSON form is the enumerator's name.
enum class NodeType {
  WebhookTrigger,
  CronTrigger,
  FileWatchTrigger,
  RouterFilter,
  JsonTransform,
  IteratorLoop,
  Aggregator,
  HttpAction,
  FileAction,
  WhatsAppNotify,
  DatabaseDump,
  AiPrompt,
};

// "WebhookTrigger", "RouterFilter", ...
std::string_view node_type_name(NodeType type);

struct WorkflowNode {
  std::string id;
  std::string name;  // also the event source of trigger nodes
  NodeType node_type = NodeType::WebhookTrigger;
  nlohmann::json config;  // kind-specific settings, normally an object
  double position_x = 0.0;
  double position_y = 0.0;
};

// A directed edge between node ports; shown to users, not used for ordering.
struct Connection {
  std::string from_node;
  std::string from_port;
  std::string to_node;
  std::string to_port;
};

struct Workflow {
  std::string id;
  std::string name;
  std::string description;
  bool is_active = true;
  std::vector<WorkflowNode> nodes;  // list order is execution order
  std::vector<Connection> connections;
  std::string created_at;  // RFC 3339
  std::uint64_t execution_count = 0;
  std::optional<std::string> last_execution_utc;  // absent until the first run
};

// A step's input or output. A node that passes its input on (a trigger,
// the router, the transform) gives out an object of its own members plus,
// under one more key, that input itself, shared with the step that made it
// instead of copied: a run's steps then hold each value once, however deep
// it is nested. Any other value is plain. Read as JSON, both stand for one
// value tree; every writer of records writes that tree's text. Immutable.
class StepData {
 public:
  explicit StepData(nlohmann::json value) : members_(std::move(value)) {}
  // `members` must be an object without the key `passed_on_key`.
  StepData(nlohmann::json members, std::string_view passed_on_key,
           std::shared_ptr<const StepData> passed_on)
      : members_(std::move(members)),
        passed_on_key_(passed_on_key),
        passed_on_(std::move(passed_on)) {}

  // The whole value when plain, the node's own members when not.
  const nlohmann::json& members() const { return members_; }
  bool is_plain() const { return passed_on_ == nullptr; }

  // Calls visit(key, value) for each member of an object that is not
  // plain, in ascending key order, as a value tree keeps them; `value` is a
  // const nlohmann::json& for the node's own members and a const StepData&
  // for the value passed on.
  template <typename Visit>
  void for_each_member(Visit&& visit) const;

  // The member `key` when it is a number, else `fallback`.
  double number_member_or(std::string_view key, double fallback) const;

  // The value as one tree, built anew: for tests and cold paths.
  nlohmann::json value() const;

 private:
  nlohmann::json members_;
  std::string_view passed_on_key_;  // a node kind's fixed key, or empty
  std::shared_ptr<const StepData> passed_on_;
};

using SharedStepData = std::shared_ptr<const StepData>;

// `value` as plain, shared step data.
inline SharedStepData share_json(nlohmann::json value) {
  return std::make_shared<const StepData>(std::move(value));
}

template <typename Visit>
void StepData::for_each_member(Visit&& visit) const {
  bool passed_on_written = false;
  for (const auto& [key, value] : members_.get_ref<const nlohmann::json::object_t&>()) {
    if (!passed_on_written && passed_on_key_ < key) {
      visit(passed_on_key_, *passed_on_);
      passed_on_written = true;
    }
    visit(std::string_view(key), value);
  }
  if (!passed_on_written) visit(passed_on_key_, *passed_on_);
}

struct StepResult {
  std::string node_id;
  std::string node_name;
  std::string status;  // always "SUCCESS"
  std::uint64_t latency_micros = 0;
  SharedStepData input_data;   // never null
  SharedStepData output_data;  // never null
};

struct ExecutionResult {
  std::string workflow_id;
  std::string execution_id;  // "exec_" + 32 lower-case hex digits
  bool success = true;
  std::uint64_t total_latency_micros = 0;
  std::vector<StepResult> steps;
  std::string timestamp_utc;  // RFC 3339, taken when the run finished
};

// A finished execution is never modified again, so the caller and the
// history share one immutable copy instead of each holding a deep copy.
using SharedExecutionResult = std::shared_ptr<const ExecutionResult>;

}  // namespace tessaly
