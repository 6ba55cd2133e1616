/*
 * Turns one workflow node and its input into that node's output, choosing the members by node
 * kind. The result is built from the node, the input and, for some kinds, the clock; no state is
 * kept between calls. execute_workflow calls run_node once per node and feeds each output to the
 * next node, so a kind that leaves its input out also hides it from the nodes after it.
 */
#include "engine/node_runner.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/records.h"
#include "text/json_member.h"

namespace tessaly {

namespace {

using nlohmann::json;

constexpr std::string_view kDefaultHttpUrl = "http://127.0.0.1:8080/hook";

// The router's comparison: the input member named by config.field (default
// "amount") as a number, against config.threshold (default 0.0). Anything
// missing or not a number counts as 0.0.
bool router_matches(const json& config, const StepData& input) {
  // A view into the config or of the literal default, so it must not outlive the node.
  const std::string_view field = string_member_or(config, "field", "amount");
  const double threshold = number_member_or(config, "threshold", 0.0);
  // Equality matches: with threshold 1000.0, an amount of 1000.0 matches and 999.5 does not. With
  // both members missing, 0.0 >= 0.0 matches too.
  return input.number_member_or(field, 0.0) >= threshold;
}

// The config member `key` of any kind, else the fixed text `fallback`.
OwnValue config_or(const json& config, std::string_view key, std::string_view fallback) {
  // Hands on a pointer to the member inside the config, not a copy, so the config must live as
  // long as the output does.
  if (const json* member = find_member(config, key)) return member;
  return fallback;
}

}  // namespace

// `node` has to own what it points to, since outputs keep views of its name and pointers into its
// config. The executor passes a pointer that shares ownership of the whole workflow definition.
StepData run_node(const std::shared_ptr<const WorkflowNode>& node, const SharedStepData& input) {
  const json& config = node->config;
  switch (node->node_type) {
    case NodeType::WebhookTrigger:
    case NodeType::CronTrigger:
    case NodeType::FileWatchTrigger:
      return StepData(node,
                      {{"event_source", std::string_view(node->name)},
                       {"timestamp", std::chrono::system_clock::now()}},
                      "payload", input);
    case NodeType::RouterFilter: {
      // The outcome is only recorded in the output. The executor goes on to the next node in the
      // list whether it matched or not.
      const bool matched = router_matches(config, *input);
      return StepData(node,
                      {{"matched", matched},
                       {"routed_to", matched ? std::string_view("HIGH_PRIORITY")
                                             : std::string_view("STANDARD_QUEUE")}},
                      "data", input);
    }
    case NodeType::JsonTransform:
      return StepData(node,
                      {{"currency", config_or(config, "currency", "INR")},
                       {"processed_at", std::chrono::system_clock::now()},
                       {"transformed", true}},
                      "payload", input);
    case NodeType::IteratorLoop:
      // Neither this kind nor the ones below attach `input`: the next node sees just the members
      // listed here.
      return StepData(node, {{"items_count", std::int64_t{1}},
                             {"iterator_mode", std::string_view("atomic_batch")},
                             {"status", std::string_view("completed")}});
    case NodeType::Aggregator:
      return StepData(node,
                      {{"consolidated", true},
                       {"summary", std::string_view("Consolidated Batch Execution Completed")}});
    case NodeType::HttpAction:
      return StepData(node, {{"dispatched_url", config_or(config, "url", kDefaultHttpUrl)},
                             {"http_status", std::int64_t{200}},
                             {"latency_ms", 0.04}});
    case NodeType::FileAction:
      return StepData(node, {{"bytes_written", std::int64_t{1024}},
                             {"file_action", std::string_view("saved_to_disk")},
                             {"path", config_or(config, "path", "D:/AutoVault/output.json")}});
    case NodeType::WhatsAppNotify:
      return StepData(node, {{"channel", std::string_view("WhatsApp")},
                             {"recipient", config_or(config, "phone", "+919999999999")},
                             {"status", std::string_view("QUEUED_SUB_MS")}});
    case NodeType::DatabaseDump:
      return StepData(node, {{"backup_type", std::string_view("encrypted_r2")},
                             {"duration_ms", 1.2},
                             {"status", std::string_view("SNAPSHOT_COMPLETED")}});
    case NodeType::AiPrompt:
      return StepData(node, {{"ai_engine", std::string_view("Local Inference Core")},
                             {"completion", std::string_view("Tessaly AI Decision: Approved")},
                             {"latency_ms", 0.5}});
  }
  // Reached only when no case above matches. The output is then an empty object and the input is
  // not passed on.
  return StepData(json::object());
}

}  // namespace tessaly
