#include "engine/node_runner.h"

#include <nlohmann/json.hpp>
#include <string>

#include "engine/records.h"
#include "support/timestamp.h"

namespace tessaly {

namespace {

using nlohmann::json;
using workflow_engine::utc_timestamp_now;

constexpr const char* kDefaultHttpUrl = "http://127.0.0.1:8080/hook";

// config.key when config is an object with that member (any kind), else `fallback`.
json config_or(const json& config, const char* key, json fallback) {
  if (config.is_object()) {
    const auto found = config.find(key);
    if (found != config.end()) return *found;
  }
  return fallback;
}

// The router's comparison: the input member named by config.field (default
// "amount") as a number, against config.threshold (default 0.0). Anything
// missing or not a number counts as 0.0.
bool router_matches(const json& config, const json& input) {
  std::string field = "amount";
  double threshold = 0.0;
  if (config.is_object()) {
    if (const auto f = config.find("field"); f != config.end() && f->is_string()) {
      field = f->get<std::string>();
    }
    if (const auto t = config.find("threshold"); t != config.end() && t->is_number()) {
      threshold = t->get<double>();
    }
  }
  double value = 0.0;
  if (input.is_object()) {
    if (const auto v = input.find(field); v != input.end() && v->is_number()) {
      value = v->get<double>();
    }
  }
  return value >= threshold;
}

}  // namespace

json run_node(const WorkflowNode& node, const json& input) {
  const json& config = node.config;
  json out = json::object();
  switch (node.node_type) {
    case NodeType::WebhookTrigger:
    case NodeType::CronTrigger:
    case NodeType::FileWatchTrigger:
      out["event_source"] = node.name;
      out["timestamp"] = utc_timestamp_now();
      out["payload"] = input;
      break;
    case NodeType::RouterFilter: {
      const bool matched = router_matches(config, input);
      out["matched"] = matched;
      out["routed_to"] = matched ? "HIGH_PRIORITY" : "STANDARD_QUEUE";
      out["data"] = input;
      break;
    }
    case NodeType::JsonTransform:
      out["transformed"] = true;
      out["currency"] = config_or(config, "currency", "INR");
      out["processed_at"] = utc_timestamp_now();
      out["payload"] = input;
      break;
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
      out["dispatched_url"] = config_or(config, "url", kDefaultHttpUrl);
      out["latency_ms"] = 0.04;
      break;
    case NodeType::FileAction:
      out["file_action"] = "saved_to_disk";
      out["path"] = config_or(config, "path", "D:/AutoVault/output.json");
      out["bytes_written"] = 1024;
      break;
    case NodeType::WhatsAppNotify:
      out["channel"] = "WhatsApp";
      out["recipient"] = config_or(config, "phone", "+919999999999");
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
  return out;
}

}  // namespace tessaly
