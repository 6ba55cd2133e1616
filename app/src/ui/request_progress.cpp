#include "ui/request_progress.h"

#include "ui/request_headers.h"

namespace tessaly {

RequestProgress request_progress(std::string_view received) {
  RequestProgress progress;
  const auto block_end = header_block_end(received);
  if (!block_end) return progress;
  progress.headers_complete = true;

  const std::string_view headers = received.substr(0, *block_end);
  const std::size_t body_received = received.size() - *block_end - kHeaderBlockEnd.size();
  const auto length = content_length(headers);
  progress.complete = !length || body_received >= *length;
  progress.awaits_continue = !progress.complete && expects_continue(headers);
  return progress;
}

}  // namespace tessaly
