#include "text/text_out.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

constexpr std::size_t kLeastGrowth = 256;

// Past this a text is refused rather than grown: the largest reply an
// input within the program's bounds asks for is about 200 MiB (a 16 MiB MCP
// line of large values, its payload written five times), while nesting
// multiplies a pretty text by its depth with no bound of its own.
constexpr std::size_t kMostTextBytes = 256 * 1024 * 1024;

void refuse_past_limit(std::size_t used, std::size_t count) {
  if (count > kMostTextBytes - std::min(used, kMostTextBytes)) {
    throw TextTooLong("the text would pass 256 MiB");
  }
}

}  // namespace

void TextOut::grow(std::size_t count) {
  const std::size_t used = size();
  refuse_past_limit(used, count);
  // Half again what is there: the zero-filled slack stays in proportion,
  // and the room never passes the limit.
  out_.resize(std::min(used + std::max({count, used / 2, kLeastGrowth}), kMostTextBytes));
  cursor_ = out_.data() + used;
  end_ = out_.data() + out_.size();
}

void TextOut::put_past_room(std::string_view text) {
  if (text.size() <= static_cast<std::size_t>(end_ - cursor_)) {
    // It fits exactly; there may be no cursor yet when it is empty.
    if (!text.empty()) std::memcpy(cursor_, text.data(), text.size());
    cursor_ += text.size();
    return;
  }
  // A long piece goes straight onto the string rather than into room
  // zero-filled for it first.
  refuse_past_limit(size(), text.size());
  finish();
  out_.append(text);
}

}  // namespace tessaly
