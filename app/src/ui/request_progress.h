#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "ui/hud_request.h"

namespace tessaly {

// How far a request has arrived.
struct RequestProgress {
  bool headers_complete = false;  // the "\r\n\r\n" has arrived
  bool complete = false;          // headers and any Content-Length body have arrived
  bool awaits_continue = false;   // "Expect: 100-continue" with body bytes still missing
};

// Follows one request as its bytes arrive, so that a connection reads until
// the request is whole and takes it apart once. The end of the head is
// looked for only in bytes not yet searched; the head is parsed once, when
// it has arrived; after that only body bytes are counted. Headers are
// complete once "\r\n\r\n" has arrived; the request is complete then,
// unless a valid Content-Length asks for more body bytes than have arrived.
// One per connection; not for sharing between threads.
class RequestTracker {
 public:
  // `received` is every byte of the request so far: the same bytes as at
  // the last call, and perhaps more.
  RequestProgress progress(std::string_view received);

  // The request as it stands when reading ends, whole or not.
  HudRequest request(std::string_view received);

 private:
  std::size_t searched_ = 0;  // bytes known to hold no "\r\n\r\n" start
  std::optional<RequestHead> head_;
};

}  // namespace tessaly
