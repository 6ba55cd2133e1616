#include "engine/records.h"

namespace tessaly {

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
