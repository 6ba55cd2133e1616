// The Web HUD under arbitrary requests: the input is the bytes a connection
// received, answered by answer_request, the path every connection takes.
// Each reply must be framed correctly (a known status line, the fixed
// headers, a Content-Length equal to the body's length, or the exact
// preflight text) and fit its route; the read loop's judgement of how far a
// request has arrived must only ever move forward as bytes arrive. Reading
// the JSON bodies back with nlohmann (what they hold, not just their frame)
// is the costly part: it runs on a sample of inputs here and on every input
// in hud_request_oracle_fuzzer.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "fuzz_check.h"
#include "fuzz_engine.h"
#include "request_arrival.h"
#include "text/json_document.h"
#include "text/utf8_text.h"
#include "ui/hud_request.h"
#include "ui/hud_response.h"
#include "ui/origin_guard.h"
#include "ui/request_answer.h"
#include "ui/request_progress.h"
#include "ui/request_text.h"

namespace {

using nlohmann::json;
using tessaly::fuzzing::check;

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kFixedHeaders =
    "\r\nAccess-Control-Allow-Origin: *\r\nConnection: close";
constexpr std::string_view kNotFoundBody = R"({"error":"Endpoint not found"})";
constexpr std::string_view kForbiddenBody = R"({"error":"Forbidden"})";
constexpr std::string_view kTooLargeBody = R"({"error":"Request too large"})";
constexpr std::string_view kBadRequestBody = R"({"error":"Bad request"})";
constexpr std::array<std::string_view, 5> kGetPaths = {"/", "/api/status", "/api/workflows",
                                                       "/api/recipes", "/api/history"};
constexpr std::size_t kRecipeCount = 5;
// Points at which the arrival of the request is judged, as fractions of it.
constexpr std::size_t kArrivalSteps = 8;

// Whether this input's reply bodies are read back with nlohmann.
bool deep_checks = false;

struct Reply {
  std::string_view status_line;
  std::string_view content_type;
  std::string_view body;
};

// Takes a reply apart as a connection writes it, its head then its body,
// checking the frame on the way. A failed check shows the head.
Reply unframe(const tessaly::ReplyParts& written) {
  const std::string_view reply = written.head;
  const std::size_t head_end = reply.find(kHeaderEnd);
  check(head_end != std::string_view::npos && head_end + kHeaderEnd.size() == reply.size(),
        "the head ends with its one blank line", reply);
  std::string_view head = reply.substr(0, head_end);
  Reply parts;
  parts.body = written.body;

  parts.status_line = head.substr(0, head.find("\r\n"));
  head.remove_prefix(parts.status_line.size());
  constexpr std::string_view kTypeField = "\r\nContent-Type: ";
  constexpr std::string_view kLengthField = "\r\nContent-Length: ";
  check(head.starts_with(kTypeField), "Content-Type comes second", reply);
  head.remove_prefix(kTypeField.size());
  parts.content_type = head.substr(0, head.find("\r\n"));
  head.remove_prefix(parts.content_type.size());
  check(head.starts_with(kLengthField), "Content-Length comes third", reply);
  head.remove_prefix(kLengthField.size());
  const std::string_view length_text = head.substr(0, head.find("\r\n"));
  head.remove_prefix(length_text.size());
  check(head == kFixedHeaders, "the CORS and Connection lines end the headers", reply);

  std::size_t length = 0;
  const auto [end, error] =
      std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
  check(error == std::errc() && end == length_text.data() + length_text.size(),
        "Content-Length is a decimal number", reply);
  check(length == parts.body.size(), "Content-Length equals the body length", reply);
  return parts;
}

// The cheap checks of a JSON reply, made on every input.
void check_json_frame(const Reply& parts, std::string_view reply) {
  check(parts.content_type == tessaly::kJsonContentType, "content type is JSON", reply);
  check(tessaly::is_valid_utf8(parts.body), "body is UTF-8", parts.body);
}

json parse_body(const Reply& parts, std::string_view reply) {
  check_json_frame(parts, reply);
  json body = json::parse(parts.body, nullptr, /*allow_exceptions=*/false);
  check(!body.is_discarded(), "body is one JSON document", parts.body);
  return body;
}

bool is_get_route(std::string_view path) {
  for (const std::string_view known : kGetPaths) {
    if (path == known) return true;
  }
  return false;
}

void check_get(std::string_view path, const Reply& parts, std::string_view reply) {
  check(parts.status_line == "HTTP/1.1 200 OK", "a GET route answers 200", reply);
  if (path == "/") {
    check(parts.content_type == tessaly::kHtmlContentType, "the page is HTML", reply);
    return;
  }
  if (!deep_checks) {
    // The history holds up to 100 runs written as the run replies are, and
    // every run reply's text is checked; scanning the whole list on every
    // read would cost more than all the rest of an input.
    if (path == "/api/history") {
      return check(parts.content_type == tessaly::kJsonContentType, "content type is JSON", reply);
    }
    return check_json_frame(parts, reply);
  }
  const json body = parse_body(parts, reply);
  if (path == "/api/status")
    check(body.is_object() && body.contains("telemetry"), "status holds telemetry", reply);
  if (path == "/api/history") {
    check(body.is_array() && body.size() <= tessaly::ExecutionHistory::kHistoryLimit,
          "history holds at most 100", reply);
  }
  if (path == "/api/recipes")
    check(body.is_array() && body.size() == kRecipeCount, "five recipes", reply);
  if (path == "/api/workflows") check(body.is_array(), "workflows are a list", reply);
}

// The workflow a run request names and the payload it passes, read from
// the body as the run route reads it: defaults for what is missing.
struct RunRequest {
  std::string workflow_id = "recipe_kb1_corvane";
  json payload = {{"amount", 2500}, {"customer", "Tessaly Enterprise"}};
};

RunRequest run_request(const tessaly::HudRequest& http_request) {
  RunRequest run;
  const json request = tessaly::parse_json_document(http_request.body).value_or(json::object());
  if (!request.is_object()) return run;
  if (request.contains("workflow_id") && request["workflow_id"].is_string()) {
    run.workflow_id = request["workflow_id"];
  }
  if (request.contains("payload")) run.payload = request["payload"];
  return run;
}

// A value as it looks after a trip through JSON text (non-finite numbers
// become null).
json as_written(const json& value) {
  return json::parse(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// A stored workflow runs with the request's payload; any other id fails.
void check_run(const tessaly::Engine& engine, const tessaly::HudRequest& request,
               const Reply& parts, std::string_view reply) {
  if (!deep_checks) {
    // Without reading the body again: a run either answered or named what
    // it could not find.
    check(parts.status_line == "HTTP/1.1 200 OK" ||
              (parts.status_line == "HTTP/1.1 500 Internal Server Error" &&
               parts.body.starts_with(R"({"error":"Workflow ')") &&
               parts.body.ends_with(R"(' not found"})")),
          "a run answers 200, or 500 naming a workflow that is not stored", reply);
    return check_json_frame(parts, reply);
  }
  static const std::vector<tessaly::Workflow> stored = tessaly::list_workflows(engine);
  const RunRequest run = run_request(request);
  const bool known = std::any_of(stored.begin(), stored.end(), [&run](const auto& workflow) {
    return workflow.id == run.workflow_id;
  });
  if (!known) {
    const json error = {{"error", "Workflow '" + run.workflow_id + "' not found"}};
    check(parts.status_line == "HTTP/1.1 500 Internal Server Error" && parts.body == error.dump(),
          "a run of a workflow that is not stored answers 500 naming it", reply);
    return;
  }
  check(parts.status_line == "HTTP/1.1 200 OK", "a run of a stored workflow answers 200", reply);
  const json body = parse_body(parts, reply);
  check(body.is_object() && body.value("success", false) &&
            body.value("workflow_id", "") == run.workflow_id,
        "the named workflow ran", reply);
  const json& steps = body["steps"];
  check(steps.is_array() && !steps.empty() && steps[0]["input_data"] == as_written(run.payload),
        "the first step's input is the request's payload", reply);
}

void check_webhook(std::string_view path, const Reply& parts, std::string_view reply) {
  check(parts.status_line == "HTTP/1.1 200 OK", "a webhook answers 200", reply);
  if (!deep_checks) return check_json_frame(parts, reply);
  const json body = parse_body(parts, reply);
  check(body.is_object() && body.value("path", "") == path, "the receipt names the path", reply);
  check(body.is_object() && body.value("status", "") == "dispatched", "the webhook was dispatched",
        reply);
}

// The reply fits the route that the request's method and path select.
void check_route(const tessaly::Engine& engine, std::string_view text,
                 const tessaly::HudRequest& request, const tessaly::ReplyParts& written) {
  const auto line = tessaly::parse_request_line(text);
  check(line.has_value() && line->method == request.head.method && line->path == request.head.path,
        "only a request line with two tokens is answered, and it is the request's", text);
  const std::string_view method = line->method;
  const std::string_view path = line->path;

  const std::string_view reply = written.head;
  if (reply == tessaly::kPreflightReply && written.body.empty()) {
    check(method == "OPTIONS", "only OPTIONS gets the preflight reply", text);
    return;
  }
  check(!reply.starts_with("HTTP/1.1 204"), "a 204 reply is the exact preflight text", reply);
  const Reply parts = unframe(written);
  if (request.fault) {
    const bool too_large = *request.fault == tessaly::RequestFault::TooLarge;
    check(too_large
              ? parts.status_line == "HTTP/1.1 413 Content Too Large" && parts.body == kTooLargeBody
              : parts.status_line == "HTTP/1.1 400 Bad Request" && parts.body == kBadRequestBody,
          "a refused request gets 413 or 400 before any route", reply);
    return;
  }
  check(parts.status_line != "HTTP/1.1 413 Content Too Large" &&
            parts.status_line != "HTTP/1.1 400 Bad Request",
        "only a refused request gets 413 or 400", reply);
  if (!tessaly::passes_origin_guard(request.head)) {
    check(parts.status_line == "HTTP/1.1 403 Forbidden" && parts.body == kForbiddenBody,
          "a foreign origin is refused with 403", reply);
    return;
  }
  check(method != "OPTIONS", "OPTIONS gets the preflight reply", text);
  if (method == "GET" && is_get_route(path)) return check_get(path, parts, reply);
  if (method == "POST" && path.starts_with("/api/run"))
    return check_run(engine, request, parts, reply);
  if (method == "POST" && path.starts_with("/webhook")) return check_webhook(path, parts, reply);
  check(parts.status_line == "HTTP/1.1 404 Not Found" && parts.body == kNotFoundBody,
        "any other request gets 404", reply);
  check_json_frame(parts, reply);
}

// As more of a request arrives, it never goes back to looking less whole,
// and following it piece by piece takes it apart as one look at all of it
// does.
void check_arrival(std::string_view received, const tessaly::HudRequest& whole) {
  tessaly::RequestProgress before;
  std::vector<std::size_t> ends;
  for (std::size_t step = 1; step <= kArrivalSteps; ++step) {
    ends.push_back(received.size() * step / kArrivalSteps);
  }
  const tessaly::fuzzing::Followed followed = tessaly::fuzzing::follow_arrival(
      received, ends, [&](const tessaly::RequestProgress& now, std::size_t arrived) {
        const std::string_view part = received.substr(0, arrived);
        check(now.headers_complete || !now.complete, "a complete request has its headers", part);
        check(!now.awaits_continue || (now.headers_complete && !now.complete),
              "only a request still missing body bytes awaits 100-continue", part);
        check(!now.fault || now.headers_complete, "only a request with a head is refused", part);
        check(now.headers_complete >= before.headers_complete && now.complete >= before.complete,
              "arrival only moves forward", part);
        before = now;
      });
  tessaly::fuzzing::check_followed(received, followed, whole);
}

// Whether the request line certainly holds two tokens: two runs that each
// start with a printable ASCII character, split at ASCII white space. A line
// that does is always answered. Other characters are left out on purpose:
// a token of nothing but non-ASCII white space (an em space, say) is no
// token to the server, which splits at all Unicode white space.
bool has_two_ascii_tokens(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto starts_token = [&line](std::size_t at) {
    return at != std::string_view::npos && static_cast<unsigned char>(line[at]) < 0x80;
  };
  const std::size_t first = line.find_first_not_of(kSpace);
  if (!starts_token(first)) return false;
  const std::size_t gap = line.find_first_of(kSpace, first);
  return gap != std::string_view::npos && starts_token(line.find_first_not_of(kSpace, gap));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tessaly::EngineHandle engine = tessaly::fuzzing::settled_engine();
  const std::string_view received(reinterpret_cast<const char*>(data), size);
  deep_checks = tessaly::fuzzing::oracle_runs(received);

  const tessaly::HudRequest request = tessaly::parse_request(received);
  check_arrival(received, request);
  // The request line, decoded apart from the head the server decodes: both
  // must read the same two tokens. It ends at an ASCII byte, so cutting
  // before decoding changes nothing.
  const std::string text = tessaly::repair_utf8(received.substr(0, received.find('\n')));
  check(tessaly::is_valid_utf8(text), "the request line's text is UTF-8", text);
  check(tessaly::is_valid_utf8(request.body), "the body is UTF-8", request.body);

  const auto reply = tessaly::answer_request(*engine, request);
  if (!reply) {
    check(!has_two_ascii_tokens(text), "a request line with two tokens is answered", text);
    return 0;
  }
  check_route(*engine, text, request, tessaly::reply_parts(*reply));
  return 0;
}
