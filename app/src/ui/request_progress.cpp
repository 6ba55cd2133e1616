/*
 * Follows one request through a connection's buffer until it can be handed on as a HudRequest.
 * Each progress call looks for the end of the head until it is found and parsed, then measures the
 * body by its framing. The parsed head, the chunk decoder and any fault carry over between calls.
 * The request is taken last, because that moves the head out.
 */
#include "ui/request_progress.h"

#include <utility>

#include "text/utf8_text.h"
#include "ui/request_headers.h"
#include "ui/request_text.h"

namespace tessaly {

RequestProgress RequestTracker::progress(std::span<char> buffer, std::size_t received) {
  if (!head_) {
    const std::string_view bytes(buffer.data(), received);
    const auto block_end = header_block_end(bytes, searched_);
    if (!block_end) {
      // The separator may yet end in bytes still to come.
      const std::size_t overlap = kHeaderBlockEnd.size() - 1;
      // With 100 bytes received the next search starts at 97, so a separator split between two
      // reads is still found.
      searched_ = received > overlap ? received - overlap : 0;
      RequestProgress progress;
      progress.bytes_in_use = received;
      return progress;
    }
    head_ = parse_request_head(bytes, *block_end);
  }
  RequestProgress progress = body_progress(buffer, received);
  progress.headers_complete = true;
  // Copied only after body_progress, which may just have set it.
  progress.fault = fault_;
  progress.awaits_continue = !progress.complete && !fault_ && head_->expects_continue;
  return progress;
}

RequestProgress RequestTracker::body_progress(std::span<char> buffer, std::size_t received) {
  RequestProgress progress;
  progress.bytes_in_use = received;
  const std::size_t body_start = *head_->body_start;
  switch (head_->transfer_coding) {
    case RequestHead::Coding::Unsupported:
      fault_ = RequestFault::Malformed;
      return progress;
    case RequestHead::Coding::Chunked: {
      const auto state = chunked_.decode(buffer.subspan(body_start), received - body_start);
      // With the body starting at 200 and 50 bytes of data decoded, this is 250, however many
      // framing bytes arrived.
      progress.bytes_in_use = body_start + chunked_.data_size();
      progress.complete = state == ChunkedBody::State::Complete;
      progress.bytes_follow = progress.complete && chunked_.bytes_follow();
      if (state == ChunkedBody::State::Malformed) {
        fault_ = RequestFault::Malformed;
      } else if (state == ChunkedBody::State::TooLarge ||
                 (!progress.complete && progress.bytes_in_use == buffer.size())) {
        // Data that fills the buffer leaves no room for the framing still due.
        fault_ = RequestFault::TooLarge;
      }
      return progress;
    }
    case RequestHead::Coding::None:
      break;
  }
  const std::size_t body_received = received - body_start;
  if (!head_->content_length) {
    progress.complete = true;
    return progress;
  }
  // Subtracting avoids overflow from a huge length. In a 65,536-byte buffer with the body starting
  // at 536, 65,000 fits and 65,001 is refused.
  if (*head_->content_length > buffer.size() - body_start) {
    fault_ = RequestFault::TooLarge;
    return progress;
  }
  progress.complete = body_received >= *head_->content_length;
  progress.bytes_follow = body_received > *head_->content_length;
  return progress;
}

HudRequest RequestTracker::request(std::string_view in_use) {
  if (!head_) {
    // The head never ended: what arrived is all head, and the body is {}.
    RequestHead head = parse_request_head(in_use);
    std::string body = request_body(head, in_use);
    return HudRequest{std::move(head), std::nullopt, std::move(body)};
  }
  HudRequest request{std::move(*head_), fault_, {}};
  // Moving the value out leaves the optional engaged, so it is emptied explicitly.
  head_.reset();
  if (request.fault) return request;
  if (request.head.transfer_coding == RequestHead::Coding::Chunked) {
    if (chunked_.state() != ChunkedBody::State::Complete) {
      request.fault = RequestFault::Malformed;
      return request;
    }
    // The chunks were decoded in place, so what follows the head is data without framing, provided
    // in_use ends at the last bytes_in_use.
    request.body = repair_utf8(in_use.substr(*request.head.body_start));
    return request;
  }
  request.body = request_body(request.head, in_use);
  return request;
}

}  // namespace tessaly
