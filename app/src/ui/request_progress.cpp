/*
 * Follows a growing request until reading ends. progress remembers how far it has searched and
 * keeps the parsed head; request then moves that head out, or parses all the bytes if the head
 * never completed.
 */
#include "ui/request_progress.h"

#include <utility>

#include "ui/request_headers.h"

namespace tessaly {

RequestProgress RequestTracker::progress(std::string_view received) {
  if (!head_) {
    const auto block_end = header_block_end(received, searched_);
    if (!block_end) {
      // The separator may yet end in bytes still to come.
      const std::size_t overlap = kHeaderBlockEnd.size() - 1;
      // After 10 bytes the next search starts at 7, as bytes 7 to 9 may begin the separator.
      searched_ = received.size() > overlap ? received.size() - overlap : 0;
      return {};
    }
    head_ = parse_request_head(received, *block_end);
  }
  RequestProgress progress;
  progress.headers_complete = true;
  const std::size_t body_received = received.size() - *head_->body_start;
  progress.complete = !head_->content_length || body_received >= *head_->content_length;
  progress.awaits_continue = !progress.complete && head_->expects_continue;
  return progress;
}

HudRequest RequestTracker::request(std::string_view received) {
  if (!head_) return parse_request(received);
  HudRequest request{std::move(*head_), {}};
  // A moved-from optional still counts as holding a value, so it is emptied explicitly.
  head_.reset();
  request.body = request_body(request.head, received);
  return request;
}

}  // namespace tessaly
