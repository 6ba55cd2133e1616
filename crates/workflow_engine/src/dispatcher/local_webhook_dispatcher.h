#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dispatcher/dispatch_receipt.h"

namespace workflow_engine {

// One webhook event as handed to a route handler.
struct WebhookEvent {
  std::string event_id;  // "evt_" + 32 lower-case hex digits
  std::string path;
  nlohmann::json payload;
  std::map<std::string, std::string> headers;  // always empty today
  std::int64_t received_at = 0;                // UTC seconds since the Unix epoch
};

// A route handler; returns whether it handled the event successfully.
using WebhookHandler = std::function<bool(const WebhookEvent&)>;

// What the dispatcher remembers about one dispatch.
struct DispatchRecord {
  std::string event_id;
  std::optional<std::string> matched_route;
  std::uint64_t latency_micros = 0;
  std::uint16_t status_code = 404;  // 404 no route, 200 handled, 500 handler failed
  bool success = false;
};

// Receives webhook events on the loopback interface, matches them against a
// table of path-prefix routes and keeps a bounded log of what happened.
// Thread-safe: dispatches take turns on the route table, so handlers never
// run concurrently. Lock order: route table, then event log.
class LocalWebhookDispatcher {
 public:
  // The log is never read back by the product, so only the newest records are kept.
  static constexpr std::size_t kEventLogLimit = 10'000;

  LocalWebhookDispatcher() = default;
  LocalWebhookDispatcher(const LocalWebhookDispatcher&) = delete;
  LocalWebhookDispatcher& operator=(const LocalWebhookDispatcher&) = delete;

  // Adds a route; routes are tried in the order they were added.
  void register_route(std::string prefix, WebhookHandler handler);

  // Dispatches one event and returns its receipt (see dispatch_webhook).
  DispatchReceipt dispatch(std::string_view path, nlohmann::json payload);

  // A copy of the event log, oldest first.
  std::vector<DispatchRecord> event_log() const;

 private:
  mutable std::mutex routes_mutex_;
  std::vector<std::pair<std::string, WebhookHandler>> routes_;  // guarded by routes_mutex_

  mutable std::mutex log_mutex_;
  std::deque<DispatchRecord> event_log_;  // guarded by log_mutex_
};

// Gives the event a fresh "evt_" id, runs the first route whose key is a
// byte-wise prefix of `path`, logs the outcome and returns the receipt,
// whose JSON form is {"event_id", "execution_latency_ms": 0.03,
// "matched_route", "path", "status": "dispatched", "success"}. Never fails.
DispatchReceipt dispatch_webhook(LocalWebhookDispatcher& dispatcher, std::string_view path,
                                 nlohmann::json payload);

}  // namespace workflow_engine
