#include "ui/request_headers.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

std::optional<std::size_t> header_block_end(std::string_view request, std::size_t from) {
  // Looks from one line feed to the next (a handful per head) instead of
  // at every byte: the separator's first line feed is its second byte.
  const char* const begin = request.data();
  const char* const end = begin + request.size();
  const char* at = begin + std::min(from + 1, request.size());
  while (at < end) {
    const auto* feed = static_cast<const char*>(std::memchr(at, '\n', end - at));
    if (feed == nullptr || end - feed < 3) return std::nullopt;
    if (feed[-1] == '\r' && feed[1] == '\r' && feed[2] == '\n') {
      return static_cast<std::size_t>(feed - 1 - begin);
    }
    at = feed + 1;
  }
  return std::nullopt;
}

}  // namespace tessaly
