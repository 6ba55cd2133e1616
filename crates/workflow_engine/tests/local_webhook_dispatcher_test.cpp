/*
 * Sends webhook events through dispatch_webhook and reads the outcome in two places, the returned
 * receipt and the dispatcher's event log. The tests cover dispatch without routes, the choice
 * between registered routes and the limit on the log. Each test owns its dispatcher, so routes and
 * records do not carry over.
 */
#include "dispatcher/local_webhook_dispatcher.h"

#include <gtest/gtest.h>

namespace workflow_engine {
namespace {

using nlohmann::json;

TEST(LocalWebhookDispatcher, ReceiptWithoutRoutesEchoesThePathAndMatchesNothing) {
  LocalWebhookDispatcher dispatcher;
  for (const char* path : {"/webhook/inbound", "", "no-slash", "/webhook/x?y=1#z"}) {
    const json receipt = dispatch_webhook(dispatcher, path, json{{"ping", true}});
    SCOPED_TRACE(path);
    EXPECT_EQ(receipt["status"], "dispatched");
    EXPECT_EQ(receipt["path"], path);
    EXPECT_TRUE(receipt["matched_route"].is_null());
    EXPECT_EQ(receipt["success"], false);
    EXPECT_TRUE(receipt["execution_latency_ms"].is_number_float());
    EXPECT_EQ(receipt["execution_latency_ms"], 0.03);
  }
  // The payload may be a bare JSON string; it does not show up in the receipt.
  const json receipt = dispatch_webhook(dispatcher, "/w", "not an object");
  const std::string event_id = receipt["event_id"];
  // The event id differs on each run, so it is spliced into the expected text, while the rest is
  // fixed.
  EXPECT_EQ(
      receipt.dump(),
      R"({"event_id":")" + event_id +
          R"(","execution_latency_ms":0.03,"matched_route":null,"path":"/w","status":"dispatched","success":false})");
}

TEST(LocalWebhookDispatcher, EveryDispatchGetsAFreshEventIdAndOneLogRecord) {
  LocalWebhookDispatcher dispatcher;
  const json first = dispatch_webhook(dispatcher, "/webhook/inbound", json::object());
  const json second = dispatch_webhook(dispatcher, "/webhook/inbound", json::object());
  EXPECT_NE(first["event_id"], second["event_id"]);
  const std::string id = first["event_id"];
  EXPECT_EQ(id.rfind("evt_", 0), 0u);
  // 4 characters of "evt_" plus 32 more, the length make_generated_id gives for that prefix.
  EXPECT_EQ(id.size(), 36u);

  const auto log = dispatcher.event_log();
  ASSERT_EQ(log.size(), 2u);
  // The oldest record comes first, so log[0] belongs to the first dispatch.
  EXPECT_EQ(log[0].event_id, id);
  EXPECT_EQ(log[0].status_code, 404);
  EXPECT_FALSE(log[0].success);
  EXPECT_FALSE(log[0].matched_route.has_value());
}

TEST(LocalWebhookDispatcher, FirstRouteWhoseKeyIsABytePrefixHandlesTheEvent) {
  LocalWebhookDispatcher dispatcher;
  std::string handled_path;
  // "/webhook/payments" starts with both keys; the first case expects this route, registered ahead
  // of the other, to take it.
  dispatcher.register_route("/webhook/pay", [&](const WebhookEvent& event) {
    handled_path = event.path;
    return true;
  });
  dispatcher.register_route("/webhook", [](const WebhookEvent&) { return false; });

  struct Case {
    const char* path;
    json matched_route;
    bool success;
    std::uint16_t status;
  };
  // The logged status follows the outcome: 200 when the handler returns true, 500 when it returns
  // false, 404 when no key matches.
  const Case cases[] = {
      {"/webhook/payments", "/webhook/pay", true, 200},
      {"/webhook/other", "/webhook", false, 500},
      {"/Webhook/pay", nullptr, false, 404},  // byte-wise, so case matters
      {"/web", nullptr, false, 404},          // shorter than every key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const json receipt = dispatch_webhook(dispatcher, c.path, json::object());
    EXPECT_EQ(receipt["matched_route"], c.matched_route);
    EXPECT_EQ(receipt["success"], c.success);
    EXPECT_EQ(dispatcher.event_log().back().status_code, c.status);
  }
  // Of the four cases only the first reaches the handler that stores its path, so the later
  // dispatches leave it as it was.
  EXPECT_EQ(handled_path, "/webhook/payments");
}

TEST(LocalWebhookDispatcher, EventLogKeepsOnlyTheNewestRecords) {
  LocalWebhookDispatcher dispatcher;
  std::string last_id;
  // Goes 25 past the limit, so the 25 oldest records have to be dropped.
  for (std::size_t i = 0; i < LocalWebhookDispatcher::kEventLogLimit + 25; ++i) {
    last_id = dispatch_webhook(dispatcher, "/webhook", nullptr).event_id;
  }
  const auto log = dispatcher.event_log();
  EXPECT_EQ(log.size(), LocalWebhookDispatcher::kEventLogLimit);
  // The size alone would also fit a log that refuses records once full; the last id shows that old
  // ones make way for new.
  EXPECT_EQ(log.back().event_id, last_id);
}

}  // namespace
}  // namespace workflow_engine
