#pragma once

#include <string_view>

namespace tessaly {

// How far a request has arrived, judged on the raw bytes received so far.
// Lets the connection keep reading until the request is whole.
struct RequestProgress {
  bool headers_complete = false;  // the "\r\n\r\n" has arrived
  bool complete = false;          // headers and any Content-Length body have arrived
  bool awaits_continue = false;   // "Expect: 100-continue" with body bytes still missing
};

// Headers are complete once "\r\n\r\n" has arrived; the request is complete
// then, unless a valid Content-Length asks for more body bytes than have
// arrived. Pure; safe from any thread.
RequestProgress request_progress(std::string_view received);

}  // namespace tessaly
