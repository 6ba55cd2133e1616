#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/hud_response.h"

namespace tessaly {

struct Engine;
struct HudRequest;

// The reply to one HUD request, exactly as a connection answers it: the
// request taken apart, checked and routed. Free of sockets, so that tests
// and fuzzing drive the very path every connection takes. Safe from any
// thread.
//
// Returns nullopt when the request line holds fewer than two tokens; the
// connection then closes without a reply. A request with a fault is
// refused before any route sees it, so nothing runs and nothing is kept:
// 413 {"error":"Request too large"} for a body that cannot fit, 400
// {"error":"Bad request"} for broken framing.
std::optional<HudReply> answer_request(Engine& engine, const HudRequest& request);
std::optional<HudReply> answer_request(Engine& engine, std::string_view received);

// ---- Test helper (unit tests and fuzzing; connections write OutgoingReply) ----
// The bytes a connection writes for `reply`: its head, then its body.
std::string reply_bytes(const HudReply& reply);

}  // namespace tessaly
