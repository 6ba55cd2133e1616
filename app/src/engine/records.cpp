/*
 * Keeps a step's data either as one plain JSON value or as a few own members plus a shared pointer
 * to the data passed on, so a chain of steps need not copy earlier payloads. Single numbers are
 * read straight from that form, while a full JSON tree is built by recursing down the chain.
 */
#include "engine/records.h"

#include <algorithm>
#include <type_traits>

#include "support/timestamp.h"
#include "text/json_member.h"

namespace tessaly {

StepData::StepData(std::shared_ptr<const WorkflowNode> node, std::span<const OwnMember> own,
                   std::string_view passed_on_key, std::shared_ptr<const StepData> passed_on)
    : node_(std::move(node)),
      own_count_(own.size()),
      passed_on_key_(passed_on_key),
      passed_on_(std::move(passed_on)) {
  // `own` must fit in own_, since the copy checks no bounds. Views and pointers are copied as they
  // are, so their targets must outlive this object; holding node_ covers those inside the node.
  std::copy(own.begin(), own.end(), own_.begin());
  // Node kinds list their members in key order already; sorting is for any
  // that do not.
  const auto by_key = [](const OwnMember& a, const OwnMember& b) { return a.key < b.key; };
  // Slots past own_count_ are unused and must stay out of the sort.
  const auto own_end = own_.begin() + static_cast<std::ptrdiff_t>(own_count_);
  if (!std::is_sorted(own_.begin(), own_end, by_key)) std::sort(own_.begin(), own_end, by_key);
}

double StepData::number_member_or(std::string_view key, double fallback) const {
  if (is_plain()) return tessaly::number_member_or(plain_, key, fallback);
  // Tested first, so the passed-on key wins over an own member of the same name. A passed-on plain
  // 7 gives 7.0; an object gives the fallback.
  if (passed_on_ != nullptr && key == passed_on_key_) {
    const StepData& passed = *passed_on_;
    return passed.is_plain() && passed.plain_.is_number() ? passed.plain_.get<double>() : fallback;
  }
  for (std::size_t i = 0; i < own_count_; ++i) {
    if (own_[i].key != key) continue;
    const OwnValue& value = own_[i].value;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      return static_cast<double>(*integer);
    }
    if (const auto* number = std::get_if<double>(&value)) return *number;
    if (const auto* const* config = std::get_if<const nlohmann::json*>(&value)) {
      return (*config)->is_number() ? (*config)->get<double>() : fallback;
    }
    // The first match decides: text such as "42" is not parsed.
    return fallback;
  }
  return fallback;
}

// Copies text and pointed-to trees, so the result does not depend on the lifetime of what `value`
// refers to.
nlohmann::json own_value_json(const OwnValue& value) {
  return std::visit(
      [](const auto& alternative) -> nlohmann::json {
        using Alternative = std::decay_t<decltype(alternative)>;
        if constexpr (std::is_same_v<Alternative, std::string_view>) {
          return std::string(alternative);
        } else if constexpr (std::is_same_v<Alternative, UtcTime>) {
          return workflow_engine::format_utc_timestamp(alternative);
        } else if constexpr (std::is_same_v<Alternative, const nlohmann::json*>) {
          return *alternative;
        } else {
          return alternative;
        }
      },
      value);
}

// With {"a":1} passed on under "in" beside an own n = 2, the result is {"in":{"a":1},"n":2}.
nlohmann::json StepData::value() const {
  if (is_plain()) return plain_;
  nlohmann::json tree = nlohmann::json::object();
  for_each_member([&tree](std::string_view key, const auto& member) {
    if constexpr (std::is_same_v<std::decay_t<decltype(member)>, StepData>) {
      tree[std::string(key)] = member.value();
    } else {
      tree[std::string(key)] = own_value_json(member);
    }
  });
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
  // Reached only by a value outside the cases above, such as one cast from an integer.
  return "Unknown";
}

}  // namespace tessaly
