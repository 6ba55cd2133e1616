/*
 * Answers a HUD request by checking its origin first and then walking a fixed route table, whose
 * first matching row names the handler to call. The handlers share one signature, so those that
 * need no engine or no request leave that parameter unnamed. Most GET handlers reply with JSON
 * text, while the two POST handlers read the request body before they call into the engine. No
 * state is kept here; what lasts between requests lives in the engine passed in.
 */
#include "ui/router.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "engine/executor.h"
#include "engine/kept_texts.h"
#include "engine/recipe_catalog_text.h"
#include "engine/record_json.h"
#include "engine/run_fields.h"
#include "engine/telemetry.h"
#include "text/json_document.h"
#include "text/json_member.h"
#include "ui/hud_page.h"
#include "ui/hud_request.h"
#include "ui/origin_guard.h"

namespace tessaly {

namespace {

using nlohmann::json;

// Used when the body of a run names no workflow, so a POST to "/api/run" with an empty object
// still runs something.
constexpr std::string_view kDefaultWorkflowId = "recipe_kb1_corvane";
constexpr std::string_view kNotFoundMessage = "Endpoint not found";
constexpr std::string_view kForbiddenMessage = "Forbidden";

json default_payload() { return json{{"amount", 2500}, {"customer", "Tessaly Enterprise"}}; }

// The POST body as one JSON document; anything unparsable counts as {}.
json request_json(const HudRequest& request) {
  return parse_json_document(request.body).value_or(json::object());
}

HudReply preflight(Engine&, const HudRequest&) { return PreflightReply{}; }

HudReply page(Engine&, const HudRequest&) {
  return HudResponse{HttpStatus::Ok, kHtmlContentType, std::string(hud_page())};
}

HudReply status(Engine& engine, const HudRequest&) {
  // {"telemetry": ...}, written straight to text without building a value tree.
  constexpr std::size_t kStatusSize = 384;  // about 240 bytes
  std::string body;
  body.reserve(kStatusSize);
  body += R"({"telemetry":)";
  append_compact(body, telemetry(engine));
  body += '}';
  return json_text_response(HttpStatus::Ok, std::move(body));
}

HudReply workflows(Engine& engine, const HudRequest&) {
  std::string body;
  append_workflows_compact(body, engine);
  return json_text_response(HttpStatus::Ok, std::move(body));
}

HudReply recipes(Engine&, const HudRequest&) {
  std::string body;
  append_recipe_catalog_compact(body);
  return json_text_response(HttpStatus::Ok, std::move(body));
}

HudReply history(Engine& engine, const HudRequest&) {
  return json_text_response(HttpStatus::Ok, ReplyBody(history_text(engine)));
}

HudReply run(Engine& engine, const HudRequest& request) {
  RunFields fields = read_run_fields(request.body);
  const std::string_view workflow_id = fields.workflow_id.value_or(kDefaultWorkflowId);
  // The default is made only when needed: most runs carry a payload.
  json payload = fields.payload ? std::move(*fields.payload) : default_payload();
  auto result = execute_workflow(engine, workflow_id, std::move(payload));
  // A failed run answers 500 with the engine's own message and never reaches run_text, which needs
  // the value of a successful result.
  if (!result.ok()) return error_response(HttpStatus::InternalServerError, result.error().message);
  // The history's text of the run, shared with its later reads.
  return json_text_response(HttpStatus::Ok, ReplyBody(run_text(engine, result.value())));
}

HudReply webhook(Engine& engine, const HudRequest& request) {
  // The full path is handed on, not just the part after "/webhook", so the engine can tell one
  // webhook address from another.
  return json_text_response(HttpStatus::Ok,
                            webhook_receipt_text(engine, request.head.path, request_json(request)));
}

enum class PathRule { Any, Exact, Prefix };

// One row of the table. The handler is a plain function pointer, which lets the whole table be
// constexpr.
struct Route {
  std::string_view method;
  PathRule rule;
  std::string_view path;
  HudReply (*handler)(Engine& engine, const HudRequest& request);
};

// Tried in order; the first match answers. "/api/run" comes before
// "/webhook" on purpose.
constexpr Route kRoutes[] = {
    {"OPTIONS", PathRule::Any, "", preflight},
    {"GET", PathRule::Exact, "/", page},
    {"GET", PathRule::Exact, "/api/status", status},
    {"GET", PathRule::Exact, "/api/workflows", workflows},
    {"GET", PathRule::Exact, "/api/recipes", recipes},
    {"GET", PathRule::Exact, "/api/history", history},
    {"POST", PathRule::Prefix, "/api/run", run},
    {"POST", PathRule::Prefix, "/webhook", webhook},
};

bool matches(const Route& route, std::string_view method, std::string_view path) {
  if (method != route.method) return false;
  switch (route.rule) {
    case PathRule::Any:
      return true;
    case PathRule::Exact:
      // The whole text has to be equal, so "/api/status?x=1" does not match "/api/status" and ends
      // in a 404.
      return path == route.path;
    case PathRule::Prefix:
      // Anything may follow the prefix: "/api/run?x=1" and "/api/runs" both reach run.
      return path.starts_with(route.path);
  }
  // Reached only by a value outside the three enumerators; it gives the function a result on every
  // path.
  return false;
}

}  // namespace

HudReply route_request(Engine& engine, const HudRequest& request) {
  // Comes before the table, so even an OPTIONS request from a refused origin gets 403 instead of
  // the preflight reply.
  if (!passes_origin_guard(request.head)) {
    return error_response(HttpStatus::Forbidden, kForbiddenMessage);
  }
  for (const Route& route : kRoutes) {
    if (matches(route, request.head.method, request.head.path)) {
      return route.handler(engine, request);
    }
  }
  // A known path with another method also lands here: POST "/api/status" gets 404, not 405.
  return error_response(HttpStatus::NotFound, kNotFoundMessage);
}

}  // namespace tessaly
