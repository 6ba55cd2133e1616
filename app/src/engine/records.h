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

// A step's input or output. A step's output is the next step's input and a
// finished run is never modified, so the two steps hold one shared tree.
using SharedJson = std::shared_ptr<const nlohmann::json>;

inline SharedJson share_json(nlohmann::json value) {
  return std::make_shared<const nlohmann::json>(std::move(value));
}

struct StepResult {
  std::string node_id;
  std::string node_name;
  std::string status;  // always "SUCCESS"
  std::uint64_t latency_micros = 0;
  SharedJson input_data;   // never null
  SharedJson output_data;  // never null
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
