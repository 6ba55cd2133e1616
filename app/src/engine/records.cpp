#include "engine/records.h"

#include "text/json_member.h"

namespace tessaly {

double StepData::number_member_or(std::string_view key, double fallback) const {
  if (is_plain() || key != passed_on_key_) {
    return tessaly::number_member_or(members_, key, fallback);
  }
  // The value passed on is an object unless plain.
  return passed_on_->is_plain() && passed_on_->members().is_number()
             ? passed_on_->members().get<double>()
             : fallback;
}

nlohmann::json StepData::value() const {
  if (is_plain()) return members_;
  nlohmann::json tree = members_;
  tree[std::string(passed_on_key_)] = passed_on_->value();
  return tree;
}

std::string_view node_type_name(NodeType type) {
  switch (type) {
    case NodeType::WebhookTrigger:
      return "WebhookTrigger";
    case NodeType::CronTrigger:
      return "CronTrigger";
    case NodeType::FileWatchTrigger:
      return "FileWatchTrigger";
    case NodeType::RouterFilter:
      return "RouterFilter";
    case NodeType::JsonTransform:
      return "JsonTransform";
    case NodeType::IteratorLoop:
      return "IteratorLoop";
    case NodeType::Aggregator:
      return "Aggregator";
    case NodeType::HttpAction:
      return "HttpAction";
    case NodeType::FileAction:
      return "FileAction";
    case NodeType::WhatsAppNotify:
      return "WhatsAppNotify";
    case NodeType::DatabaseDump:
      return "DatabaseDump";
    case NodeType::AiPrompt:
      return "AiPrompt";
  }
  return "Unknown";
}

}  // namespace tessaly
