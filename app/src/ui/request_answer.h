#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

struct Engine;

// The reply to one received HUD request, exactly as a connection writes it:
// the bytes decoded as UTF-8, the request line taken apart, the request
// routed and the reply framed. Free of sockets, so that tests and fuzzing
// drive the very path every connection takes. Safe from any thread.
//
// Returns nullopt when the request line holds fewer than two tokens; the
// connection then closes without a reply.
std::optional<std::string> answer_request(Engine& engine, std::string_view received);

}  // namespace tessaly
