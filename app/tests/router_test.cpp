/*
 * Drives the router in memory: a helper writes out a request as text, has it parsed, passes it to
 * route_request with a real engine and flattens the reply into strings. The tests compare those
 * strings or parse the body as JSON. Runs change the engine's history and counters, so within one
 * test the order of requests matters. Each test starts from a newly assembled engine.
 */
#include "ui/router.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine.h"
#include "engine/telemetry.h"
#include "ui/hud_page.h"
#include "ui/hud_request.h"

namespace tessaly {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Cannot be mistaken for a real status line, since those begin with "HTTP/1.1".
constexpr const char* kPreflight = "preflight";

// Every object, however deep, has its keys in ascending byte order.
bool keys_sorted(const ordered_json& value) {
  // Elements may come in any order, but objects inside them are still checked. An array then
  // returns true at the next test, as it is no object.
  if (value.is_array()) {
    for (const auto& element : value) {
      if (!keys_sorted(element)) return false;
    }
  }
  if (!value.is_object()) return true;
  std::string previous;
  bool first = true;
  for (const auto& [key, member] : value.items()) {
    // The first key has no predecessor to compare with. std::string compares characters as
    // unsigned bytes, which gives the byte order wanted here.
    if (!first && key <= previous) return false;
    if (!keys_sorted(member)) return false;
    previous = key;
    first = false;
  }
  return true;
}

// GoogleTest builds a new fixture object for each test, so no history carries over from one test
// to the next.
class RouterTest : public ::testing::Test {
 protected:
  struct Reply {
    std::string status_line;  // kPreflight for the preflight reply
    std::string content_type;
    std::string body;
  };

  // Each header in `headers` must bring its own "\r\n". With the defaults, GET and "/" give "GET /
  // HTTP/1.1\r\n\r\n"; with `with_body` false even the blank line is left out.
  Reply route(std::string_view method, std::string_view path, std::string headers = {},
              std::string body = {}, bool with_body = true) {
    std::string request = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\n" + headers;
    if (with_body) request += "\r\n" + body;
    const HudReply reply = route_request(*engine_, parse_request(request));
    // Yields null when the reply holds another alternative than a HudResponse, which these tests
    // take as the preflight.
    const auto* response = std::get_if<HudResponse>(&reply);
    if (response == nullptr) return {kPreflight, "", ""};
    // Copied into strings, because the response lives in the local `reply` and ends with this
    // call.
    return {std::string(status_line(response->status)), std::string(response->content_type),
            std::string(response->body.text())};
  }

  // POST /api/run with `body`; returns the reply body as JSON.
  json run(std::string body, std::string path = "/api/run") {
    const Reply reply = route("POST", path, {}, std::move(body));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // json cannot do.
    EXPECT_EQ(reply.status_line, "HTTP/1.1 200 OK");
    return json::parse(reply.body);
  }

  EngineHandle engine_ = assemble_engine();
};

TEST_F(RouterTest, AnswersEveryRouteWithItsStatusContentTypeAndSortedJson) {
  struct Case {
    const char* method;
    const char* path;
    const char* status_line;
  };
  const Case cases[] = {
      {"GET", "/api/status", "HTTP/1.1 200 OK"},
      {"GET", "/api/workflows", "HTTP/1.1 200 OK"},
      {"GET", "/api/recipes", "HTTP/1.1 200 OK"},
      {"GET", "/api/history", "HTTP/1.1 200 OK"},
      {"POST", "/api/run", "HTTP/1.1 200 OK"},
      {"POST", "/webhook/inbound", "HTTP/1.1 200 OK"},
      {"POST", "/api/status", "HTTP/1.1 404 Not Found"},
      {"DELETE", "/api/run", "HTTP/1.1 404 Not Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const Reply reply = route(c.method, c.path);
    EXPECT_EQ(reply.status_line, c.status_line);
    EXPECT_EQ(reply.content_type, "application/json");
    // ordered_json keeps the keys in the order of the text. Plain json would sort them while
    // parsing and hide a wrong order.
    const auto body = ordered_json::parse(reply.body);
    EXPECT_TRUE(keys_sorted(body)) << reply.body;
    // dump() without arguments writes no white space between tokens, so equality shows that the
    // body had none either.
    EXPECT_EQ(body.dump(), reply.body) << "not compact";
  }
}

TEST_F(RouterTest, ServesThePageAndTheStoredState) {
  const Reply page = route("GET", "/");
  EXPECT_EQ(page.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(page.body, hud_page());

  EXPECT_EQ(route("GET", "/api/history").body, "[]");
  // Compared before the run below, while the engine still has the state the snapshot is taken
  // from.
  EXPECT_EQ(route("GET", "/api/status").body,
            json({{"telemetry", telemetry_snapshot(*engine_)}}).dump());
  EXPECT_EQ(json::parse(route("GET", "/api/workflows").body).size(), 5u);
  const json recipes = json::parse(route("GET", "/api/recipes").body);
  // Fatal, because indexing a const json array past its end is undefined. The history check
  // further down is fatal for the same reason.
  ASSERT_EQ(recipes.size(), 5u);
  EXPECT_EQ(recipes[0]["id"], "recipe_kb1_corvane");

  // An object without fields runs the default workflow, which leaves one history entry and raises
  // the execution count to 1.
  run("{}");
  const json history = json::parse(route("GET", "/api/history").body);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["workflow_id"], "recipe_kb1_corvane");
  EXPECT_EQ(json::parse(route("GET", "/api/status").body)["telemetry"]["total_executions"], 1);
}

TEST_F(RouterTest, MatchesMethodsCaseSensitivelyAndGetPathsExactly) {
  // GET paths fail on any extra text, even a query. The POST paths "/api/ru" and "/webhoo" are one
  // byte short of the prefixes that would match.
  const char* const unmatched[][2] = {
      {"GET", "/api/status?x=1"},
      {"GET", "/api/workflows/"},
      {"GET", "/index.html"},
      {"GET", "/API/STATUS"},
      {"get", "/"},
      {"HEAD", "/"},
      {"PUT", "/api/run"},
      {"POST", "/"},
      {"POST", "/api/ru"},
      {"POST", "/webhoo"},
      {"POST", "/api/status"},
  };
  for (const auto& [method, path] : unmatched) {
    SCOPED_TRACE(std::string(method) + " " + path);
    const Reply reply = route(method, path);
    EXPECT_EQ(reply.status_line, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_EQ(reply.body, R"({"error":"Endpoint not found"})");
    // 10 bytes up to the opening quote of the text, 18 for "Endpoint not found" and 2 to close.
    EXPECT_EQ(reply.body.size(), 30u);
  }
}

TEST_F(RouterTest, AnswersOptionsOnAnyPathWithThePreflight) {
  for (const char* path : {"/", "/api/run", "/nowhere", "*"}) {
    EXPECT_EQ(route("OPTIONS", path).status_line, kPreflight) << path;
  }
}

TEST_F(RouterTest, RunsTheRequestedWorkflowOrFallsBackToTheDefaults) {
  const json default_payload = {{"amount", 2500}, {"customer", "Tessaly Enterprise"}};
  struct Case {
    const char* name;
    std::string body;
    const char* workflow_id;
    json payload;
  };
  // A body that is not exactly one JSON object is dropped whole: with text after the object, even
  // its valid id is ignored. Fields are judged singly otherwise, so a wrong id falls back alone. A
  // null payload counts as given and reaches the workflow as null.
  const Case cases[] = {
      {"empty body", "", "recipe_kb1_corvane", default_payload},
      {"not json", "{oops", "recipe_kb1_corvane", default_payload},
      {"trailing text", R"({"workflow_id":"recipe_ka2_pellam"} x)", "recipe_kb1_corvane",
       default_payload},
      {"array", R"(["recipe_ka2_pellam"])", "recipe_kb1_corvane", default_payload},
      {"id not a string", R"({"workflow_id":7})", "recipe_kb1_corvane", default_payload},
      {"null payload", R"({"payload":null})", "recipe_kb1_corvane", nullptr},
      {"both given", R"({"workflow_id":"recipe_ka2_pellam","payload":{"amount":3500}})",
       "recipe_ka2_pellam", json{{"amount", 3500}}},
      {"payload of any type", R"( {"payload":[1,"two"]} )", "recipe_kb1_corvane",
       json::array({1, "two"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json result = run(c.body);
    EXPECT_EQ(result["workflow_id"], c.workflow_id);
    // The input of the first step shows which payload the run was started with.
    EXPECT_EQ(result["steps"][0]["input_data"], c.payload);
  }
}

TEST_F(RouterTest, ReachesTheRunAndWebhookRoutesByPrefix) {
  EXPECT_EQ(run("", "/api/runner")["workflow_id"], "recipe_kb1_corvane");
  EXPECT_EQ(run("", "/api/run/x")["workflow_id"], "recipe_kb1_corvane");
  // "/api/run" is tested first, so this is a run, not a webhook.
  EXPECT_TRUE(run("", "/api/run/webhook").contains("execution_id"));

  // The receipt repeats the path as sent, query included. run() serves here too, since it posts to
  // any path and expects a 200.
  for (const char* path : {"/webhook/inbound", "/webhooks/x", "/webhook?source=shop"}) {
    SCOPED_TRACE(path);
    const json receipt = run(R"({"order":1})", path);
    EXPECT_EQ(receipt["path"], path);
    EXPECT_EQ(receipt["status"], "dispatched");
  }
  // Without a blank line after the request line there is no body at all, and the webhook still
  // answers.
  const Reply no_body = route("POST", "/webhook/inbound", {}, {}, /*with_body=*/false);
  EXPECT_EQ(no_body.status_line, "HTTP/1.1 200 OK");
}

TEST_F(RouterTest, ReportsAMissingWorkflowAs500WithTheErrorMessage) {
  const Reply reply = route("POST", "/api/run", {}, R"({"workflow_id":"no_such_flow"})");
  EXPECT_EQ(reply.status_line, "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(reply.content_type, "application/json");
  EXPECT_EQ(reply.body, R"({"error":"Workflow 'no_such_flow' not found"})");
}

TEST_F(RouterTest, TreatsBodiesNestedDeeperThan128LevelsAsEmpty) {
  // The outer object counts as one level, so depth 128 means 127 nested arrays around nothing.
  // `depth` must be at least 1, or the repeat count would turn negative and convert to a huge
  // size.
  const auto nested = [](int depth) {
    return R"({"workflow_id":"recipe_ka2_pellam","payload":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  EXPECT_EQ(run(nested(128))["workflow_id"], "recipe_ka2_pellam");
  // One level more drops the whole body, so the id in it is lost too and the default workflow
  // runs.
  EXPECT_EQ(run(nested(129))["workflow_id"], "recipe_kb1_corvane");
}

TEST_F(RouterTest, TakesTheBodyByContentLengthEvenAcrossBlankLines) {
  // JSON allows white space after the colon, so all 39 bytes form a valid object. Cut at the blank
  // line, only the 15 bytes up to the colon remain.
  const std::string body = "{\"workflow_id\":\r\n\r\n\"recipe_ka2_pellam\"}";
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  EXPECT_EQ(json::parse(route("POST", "/api/run", length, body).body)["workflow_id"],
            "recipe_ka2_pellam");
  // Without the length the body ends at the first blank line and is no JSON.
  EXPECT_EQ(json::parse(route("POST", "/api/run", {}, body).body)["workflow_id"],
            "recipe_kb1_corvane");
}

TEST_F(RouterTest, ForbidsForeignHostsAndOriginsOnEveryMethod) {
  // The last entry has an accepted host, so its refusal rests on the "null" origin alone.
  const char* const foreign[] = {"Host: evil.example\r\n", "Origin: http://evil.example\r\n",
                                 "Host: localhost\r\nOrigin: null\r\n"};
  for (const char* headers : foreign) {
    for (const char* method : {"GET", "POST", "OPTIONS", "PUT"}) {
      SCOPED_TRACE(std::string(method) + " with " + headers);
      const Reply reply = route(method, "/api/status", headers);
      // The check comes before routing: PUT would otherwise get a 404 here, and OPTIONS the
      // preflight.
      EXPECT_EQ(reply.status_line, "HTTP/1.1 403 Forbidden");
      EXPECT_EQ(reply.content_type, "application/json");
      EXPECT_EQ(reply.body, R"({"error":"Forbidden"})");
    }
  }
  // Shows the history empty before the refused run, so the same check after it proves that nothing
  // was executed.
  EXPECT_EQ(json::parse(route("GET", "/api/history").body).size(), 0u);
  EXPECT_EQ(route("POST", "/api/run", "Origin: http://evil.example\r\n").status_line,
            "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(json::parse(route("GET", "/api/history").body).size(), 0u) << "a forbidden run ran";
  // An origin that names the same local host and port passes, so the page's own requests are not
  // refused.
  EXPECT_EQ(route("GET", "/api/status", "Host: localhost:7474\r\nOrigin: http://localhost:7474\r\n")
                .status_line,
            "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace tessaly
