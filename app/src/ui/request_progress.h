#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "ui/chunked_body.h"
#include "ui/hud_request.h"

namespace tessaly {

// How far a request has arrived.
struct RequestProgress {
  bool headers_complete = false;  // the "\r\n\r\n" has arrived
  // Headers and the whole body have arrived (a Content-Length body, or a
  // chunked one to its last chunk and trailers).
  bool complete = false;
  bool awaits_continue = false;  // "Expect: 100-continue" with body bytes still missing
  // The request is refused whatever else arrives (see HudRequest::fault):
  // it is answered at once.
  std::optional<RequestFault> fault;
  // Bytes received beyond the end of the complete request: a pipelined
  // request, or a stray line end.
  bool bytes_follow = false;
  // How many bytes at the start of the buffer the request holds now: a
  // chunked body is taken apart in place, so this may be fewer than arrived,
  // and the next read goes after them.
  std::size_t bytes_in_use = 0;
};

// Follows one request as its bytes arrive, so that a connection reads until
// the request is whole and takes it apart once. The end of the head is
// looked for only in bytes not yet searched; the head is parsed once, when
// it has arrived; after that only body bytes are counted, or, for a chunked
// body, taken apart in place. Headers are complete once "\r\n\r\n" has
// arrived; the request is complete then, unless a valid Content-Length or
// chunked framing asks for more body bytes. A body that cannot fit the
// buffer with the head, or chunked framing that is broken or uses a coding
// other than chunked, is a fault as soon as it is known. One per
// connection; not for sharing between threads.
class RequestTracker {
 public:
  // `buffer` is the request buffer; its first `received` bytes are the
  // request so far: the bytes in use after the last call, and perhaps more.
  RequestProgress progress(std::span<char> buffer, std::size_t received);

  // The request as it stands when reading ends, whole or not, from the
  // bytes in use. A chunked body that has not ended is a fault.
  HudRequest request(std::string_view in_use);

 private:
  RequestProgress body_progress(std::span<char> buffer, std::size_t received);

  std::size_t searched_ = 0;  // bytes known to hold no "\r\n\r\n" start
  std::optional<RequestHead> head_;
  std::optional<RequestFault> fault_;
  ChunkedBody chunked_;
};

}  // namespace tessaly
