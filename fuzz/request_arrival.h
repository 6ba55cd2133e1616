#pragma once

// A request arriving at a connection in pieces: each piece is read into the
// space the request buffer has left, as a connection reads, and reading
// stops where a connection's would (the request whole or refused, or the
// buffer full). Shared by the fuzz targets that follow arrival, with the
// check both make of where it ends.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "ui/hud_request.h"
#include "ui/request_buffer.h"
#include "ui/request_progress.h"

namespace tessaly::fuzzing {

// Feeds `received` to a fresh tracker in pieces ending at `ends` (offsets
// into `received`, increasing; the last one its size), calling
// `seen(progress, arrived)` after each piece with how many bytes of
// `received` have been read so far. Returns the request the tracker makes
// and how many bytes had been read when reading stopped.
struct Followed {
  HudRequest request;
  std::size_t arrived = 0;
};

template <typename Seen>
Followed follow_arrival(std::string_view received, const std::vector<std::size_t>& ends,
                        Seen&& seen) {
  std::string buffer(kRequestBufferSize, '\0');
  RequestTracker tracker;
  std::size_t arrived = 0;
  std::size_t in_use = 0;
  for (const std::size_t end : ends) {
    while (arrived < end) {
      const std::size_t count = std::min(end - arrived, buffer.size() - in_use);
      buffer.replace(in_use, count, received.substr(arrived, count));
      arrived += count;
      const RequestProgress progress = tracker.progress(buffer, in_use + count);
      in_use = progress.bytes_in_use;
      seen(progress, arrived);
      if (progress.complete || progress.fault || in_use == buffer.size()) {
        return {tracker.request(std::string_view(buffer).substr(0, in_use)), arrived};
      }
    }
  }
  return {tracker.request(std::string_view(buffer).substr(0, in_use)), arrived};
}

// Reading stops once the request is whole: what it read is what one look at
// the same bytes reads, and, when the request is framed by a length or by
// chunks, what one look at everything (`whole`) reads.
inline void check_followed(std::string_view received, const Followed& followed,
                           const HudRequest& whole) {
  check(followed.request == parse_request(received.substr(0, followed.arrived)),
        "a request followed as it arrives is the request its bytes make at once", received);
  const bool framed =
      whole.head.content_length || whole.head.transfer_coding != RequestHead::Coding::None;
  check(!framed || followed.request == whole,
        "a framed request followed as it arrives is the request read at once", received);
}

}  // namespace tessaly::fuzzing
