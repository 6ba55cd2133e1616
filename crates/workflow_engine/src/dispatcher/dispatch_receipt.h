#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace workflow_engine {

// The execution latency every receipt reports: an advertised figure, not a
// measurement.
inline constexpr double kReceiptLatencyMs = 0.03;

// What one webhook dispatch answers with.
struct DispatchReceipt {
  std::string event_id;                      // "evt_" + 32 lower-case hex digits
  std::optional<std::string> matched_route;  // the route's prefix; none when no route matched
  std::string path;
  bool success = false;  // a route handled the event successfully
};

// The receipt's JSON members, in key order, as visit(key, value):
// {"event_id", "execution_latency_ms": 0.03, "matched_route" (null when
// none), "path", "status": "dispatched", "success"}. Every JSON form of a
// receipt is written from this one list.
template <typename Visit>
void visit_fields(const DispatchReceipt& receipt, Visit&& visit) {
  visit("event_id", receipt.event_id);
  visit("execution_latency_ms", kReceiptLatencyMs);
  visit("matched_route", receipt.matched_route);
  visit("path", receipt.path);
  visit("status", std::string_view("dispatched"));
  visit("success", receipt.success);
}

void to_json(nlohmann::json& out, const DispatchReceipt& receipt);

}  // namespace workflow_engine
