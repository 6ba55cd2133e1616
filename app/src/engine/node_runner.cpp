#include "engine/node_runner.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "engine/records.h"
#include "support/timestamp.h"
#include "text/json_member.h"

namespace tessaly {

namespace {

using nlohmann::json;
using workflow_engine::utc_timestamp_now;

constexpr const char* kDefaultHttpUrl = "http://127.0.0.1:8080/hook";

// The router's comparison: the input member named by config.field (default
// "amount") as a number, against config.threshold (default 0.0). Anything
// missing or not a number counts as 0.0.
bool router_matches(const json& config, const StepData& input) {
  const std::string field = string_member_or(config, "field", "amount");
  const double threshold = number_member_or(config, "threshold", 0.0);
  return input.number_member_or(field, 0.0) >= threshold;
}

}  // namespace

StepData run_node(const WorkflowNode& node, const SharedStepData& input) {
  const json& config = node.config;
  json out = json::object();
  switch (node.node_type) {
    case NodeType::WebhookTrigger:
    case NodeType::CronTrigger:
    case NodeType::FileWatchTrigger:
      out["event_source"] = node.name;
      out["timestamp"] = utc_timestamp_now();
      return StepData(std::move(out), "payload", input);
    case NodeType::RouterFilter: {
      const bool matched = router_matches(config, *input);
      out["matched"] = matched;
      out["routed_to"] = matched ? "HIGH_PRIORITY" : "STANDARD_QUEUE";
      return StepData(std::move(out), "data", input);
    }
    case NodeType::JsonTransform:
      out["transformed"] = true;
      out["currency"] = member_or(config, "currency", "INR");
      out["processed_at"] = utc_timestamp_now();
      return StepData(std::move(out), "payload", input);
    case NodeType::IteratorLoop:
      out["items_count"] = 1;
      out["iterator_mode"] = "atomic_batch";
      out["status"] = "completed";
      break;
    case NodeType::Aggregator:
      out["consolidated"] = true;
      out["summary"] = "Consolidated Batch Execution Completed";
      break;
    case NodeType::HttpAction:
      out["http_status"] = 200;
      out["dispatched_url"] = member_or(config, "url", kDefaultHttpUrl);
      out["latency_ms"] = 0.04;
      break;
    case NodeType::FileAction:
      out["file_action"] = "saved_to_disk";
      out["path"] = member_or(config, "path", "D:/AutoVault/output.json");
      out["bytes_written"] = 1024;
      break;
    case NodeType::WhatsAppNotify:
      out["channel"] = "WhatsApp";
      out["recipient"] = member_or(config, "phone", "+919999999999");
      out["status"] = "QUEUED_SUB_MS";
      break;
    case NodeType::DatabaseDump:
      out["backup_type"] = "encrypted_r2";
      out["status"] = "SNAPSHOT_COMPLETED";
      out["duration_ms"] = 1.2;
      break;
    case NodeType::AiPrompt:
      out["ai_engine"] = "Local Inference Core";
      out["completion"] = "Tessaly AI Decision: Approved";
      out["latency_ms"] = 0.5;
      break;
  }
  return StepData(std::move(out));
}

}  // namespace tessaly
