/*
 * Runs the first registered handler whose prefix fits an event's path and logs the outcome. A
 * dispatch starts from a record that says 404 and no route, lets the route loop overwrite it, logs
 * a copy and moves the strings into the receipt. Turning a receipt into JSON is a separate step.
 */
#include "dispatcher/local_webhook_dispatcher.h"

#include <chrono>

#include "support/generated_id.h"
#include "support/timestamp.h"

namespace workflow_engine {

namespace {

// Overload resolution prefers this non-template to the one below for an optional string, so none
// becomes null.
nlohmann::json json_value(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}
template <typename Value>
nlohmann::json json_value(const Value& value) {
  return nlohmann::json(value);
}

std::int64_t unix_seconds_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void LocalWebhookDispatcher::register_route(std::string prefix, WebhookHandler handler) {
  std::lock_guard lock(routes_mutex_);
  routes_.emplace_back(std::move(prefix), std::move(handler));
}

DispatchReceipt LocalWebhookDispatcher::dispatch(std::string_view path, nlohmann::json payload) {
  WebhookEvent event{
      make_generated_id("evt_"), std::string(path), std::move(payload), {}, unix_seconds_now()};
  DispatchRecord record{event.event_id, std::nullopt, 0, 404, false};

  {
    // Taken before the lock, so the logged latency includes waiting for other dispatches.
    const auto start = std::chrono::steady_clock::now();
    // Held while the handler runs: a handler must not call dispatch or register_route here, as
    // this mutex is not recursive.
    std::lock_guard routes_lock(routes_mutex_);
    for (const auto& [prefix, handler] : routes_) {
      // With "/a" added before "/a/b", the path "/a/b/c" goes to "/a"; an empty prefix matches
      // every path.
      if (!path.starts_with(prefix)) continue;
      record.matched_route = prefix;
      record.success = handler(event);
      record.status_code = record.success ? 200 : 500;
      break;
    }
    record.latency_micros = elapsed_micros(start, std::chrono::steady_clock::now());

    // Still under the route-table lock: the log sees dispatches in the order they ran.
    std::lock_guard log_lock(log_mutex_);
    // Copied, not moved, because the receipt still takes matched_route from the record.
    event_log_.push_back(record);
    if (event_log_.size() > kEventLogLimit) event_log_.pop_front();
  }

  return {std::move(event.event_id), std::move(record.matched_route), std::move(event.path),
          record.success};
}

void to_json(nlohmann::json& out, const DispatchReceipt& receipt) {
  out = nlohmann::json::object();
  auto& members = out.get_ref<nlohmann::json::object_t&>();
  // Members come in key order: each goes in after the last, with no search.
  visit_fields(receipt, [&members](const char* key, const auto& value) {
    members.emplace_hint(members.end(), key, json_value(value));
  });
}

std::vector<DispatchRecord> LocalWebhookDispatcher::event_log() const {
  std::lock_guard lock(log_mutex_);
  return {event_log_.begin(), event_log_.end()};
}

DispatchReceipt dispatch_webhook(LocalWebhookDispatcher& dispatcher, std::string_view path,
                                 nlohmann::json payload) {
  return dispatcher.dispatch(path, std::move(payload));
}

}  // namespace workflow_engine
