#pragma once

#include "ui/hud_response.h"

namespace tessaly {

struct Engine;
struct HudRequest;

// Turns one HUD request into its reply. Keeps no state between requests and
// holds no lock of its own: every engine operation locks for itself, so
// requests may be routed concurrently from any thread.
//
// Requests failing the origin guard get 403 {"error":"Forbidden"}. Then, by
// method (case-sensitive) and path: OPTIONS anything gets the preflight
// reply; GET "/", "/api/status", "/api/workflows", "/api/recipes" and
// "/api/history" (exact paths); POST paths beginning with "/api/run" run a
// workflow (500 {"error": message} when it fails), then POST paths beginning
// with "/webhook" dispatch a webhook; anything else gets 404
// {"error":"Endpoint not found"}. Only POST bodies are parsed; a body that
// is not one JSON document (or nests deeper than 128 levels) counts as {}.
HudReply route_request(Engine& engine, const HudRequest& request);

}  // namespace tessaly
