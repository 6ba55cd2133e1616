#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaly {

// The workflow records every part of the program exchanges. Plain values:
// copying one copies everything in it. Their JSON forms are in record_json.h,
// which whoever converts or writes them includes.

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

// The value of one of a node's own output members: a boolean, a number, a
// text (a fixed one, or the node's name), the wall-clock time the node ran
// (written as an RFC 3339 timestamp), or a member of the node's config.
using UtcTime = std::chrono::system_clock::time_point;
using OwnValue =
    std::variant<bool, std::int64_t, double, std::string_view, UtcTime, const nlohmann::json*>;

struct OwnMember {
  std::string_view key;  // a node kind's fixed member name, a plain identifier
  OwnValue value;
};

// A step's input or output. The run's payload is plain: any value tree.
// A node's output is an object of a few members of its own, of fixed names,
// plus, for a node that passes its input on (a trigger, the router, the
// transform), that input itself under one more key, shared with the step
// that made it instead of copied: a run's steps then hold each value once,
// however deep it is nested. Read as JSON, both stand for one value tree;
// every writer of records writes that tree's text. Immutable.
class StepData {
 public:
  static constexpr std::size_t kMaxOwnMembers = 3;

  explicit StepData(nlohmann::json value) : plain_(std::move(value)) {}
  // A node's output. Texts and config members in `own` may refer to
  // `node`, which the output keeps alive. `passed_on_key`, when not empty,
  // names no own member. Member names are plain identifiers (letters,
  // digits, underscores), which the text writers write unescaped.
  template <std::size_t kCount>
  StepData(std::shared_ptr<const WorkflowNode> node, const OwnMember (&own)[kCount],
           std::string_view passed_on_key = {}, std::shared_ptr<const StepData> passed_on = nullptr)
      : StepData(std::move(node), std::span<const OwnMember>(own), passed_on_key,
                 std::move(passed_on)) {
    static_assert(kCount <= kMaxOwnMembers, "more own members than a node's output holds");
  }

  // The whole value when plain.
  bool is_plain() const { return node_ == nullptr; }
  const nlohmann::json& plain_value() const { return plain_; }

  // Calls visit(key, value) for each member of a node's output, in
  // ascending key order, as a value tree keeps them; `value` is a
  // const OwnValue& for the node's own members and a const StepData& for
  // the value passed on.
  template <typename Visit>
  void for_each_member(Visit&& visit) const;

  // The member `key` when it is a number, else `fallback`.
  double number_member_or(std::string_view key, double fallback) const;

  // The value as one tree, built anew: for tests and cold paths.
  nlohmann::json value() const;

 private:
  StepData(std::shared_ptr<const WorkflowNode> node, std::span<const OwnMember> own,
           std::string_view passed_on_key, std::shared_ptr<const StepData> passed_on);

  nlohmann::json plain_;
  std::shared_ptr<const WorkflowNode> node_;  // set for a node's output
  std::array<OwnMember, kMaxOwnMembers> own_{};
  std::size_t own_count_ = 0;
  std::string_view passed_on_key_;  // a node kind's fixed key, or empty
  std::shared_ptr<const StepData> passed_on_;
};

using SharedStepData = std::shared_ptr<const StepData>;

// `value` as plain, shared step data.
inline SharedStepData share_json(nlohmann::json value) {
  return std::make_shared<const StepData>(std::move(value));
}

// An own member's value as a tree.
nlohmann::json own_value_json(const OwnValue& value);

template <typename Visit>
void StepData::for_each_member(Visit&& visit) const {
  bool passed_on_written = passed_on_ == nullptr;
  for (std::size_t i = 0; i < own_count_; ++i) {
    const OwnMember& member = own_[i];
    if (!passed_on_written && passed_on_key_ < member.key) {
      visit(passed_on_key_, *passed_on_);
      passed_on_written = true;
    }
    visit(member.key, member.value);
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
