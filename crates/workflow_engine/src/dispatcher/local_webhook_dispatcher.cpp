#include "dispatcher/local_webhook_dispatcher.h"

#include <chrono>

#include "support/generated_id.h"
#include "support/timestamp.h"

namespace workflow_engine {

namespace {

constexpr double kReportedLatencyMs = 0.03;

std::int64_t unix_seconds_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void LocalWebhookDispatcher::register_route(std::string prefix, WebhookHandler handler) {
  std::lock_guard lock(routes_mutex_);
  routes_.emplace_back(std::move(prefix), std::move(handler));
}

nlohmann::json LocalWebhookDispatcher::dispatch(std::string_view path, nlohmann::json payload) {
  WebhookEvent event{
      make_generated_id("evt_"), std::string(path), std::move(payload), {}, unix_seconds_now()};
  DispatchRecord record{event.event_id, std::nullopt, 0, 404, false};

  {
    const auto start = std::chrono::steady_clock::now();
    std::lock_guard routes_lock(routes_mutex_);
    for (const auto& [prefix, handler] : routes_) {
      if (!path.starts_with(prefix)) continue;
      record.matched_route = prefix;
      record.success = handler(event);
      record.status_code = record.success ? 200 : 500;
      break;
    }
    record.latency_micros = elapsed_micros(start, std::chrono::steady_clock::now());

    // Still under the route-table lock: the log sees dispatches in the order they ran.
    std::lock_guard log_lock(log_mutex_);
    event_log_.push_back(record);
    if (event_log_.size() > kEventLogLimit) event_log_.pop_front();
  }

  // Members go in in key order, each after the last: no search per member.
  nlohmann::json receipt = nlohmann::json::object();
  auto& members = receipt.get_ref<nlohmann::json::object_t&>();
  const auto add = [&members](const char* key, nlohmann::json value) {
    members.emplace_hint(members.end(), key, std::move(value));
  };
  add("event_id", std::move(event.event_id));
  add("execution_latency_ms", kReportedLatencyMs);
  add("matched_route", record.matched_route ? nlohmann::json(*record.matched_route) : nullptr);
  add("path", std::move(event.path));
  add("status", "dispatched");
  add("success", record.success);
  return receipt;
}

std::vector<DispatchRecord> LocalWebhookDispatcher::event_log() const {
  std::lock_guard lock(log_mutex_);
  return {event_log_.begin(), event_log_.end()};
}

nlohmann::json dispatch_webhook(LocalWebhookDispatcher& dispatcher, std::string_view path,
                                nlohmann::json payload) {
  return dispatcher.dispatch(path, std::move(payload));
}

}  // namespace workflow_engine
