#include "text/text_out.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

constexpr std::size_t kLeastGrowth = 256;

}  // namespace

void TextOut::grow(std::size_t count) {
  const std::size_t used = size();
  // Half again what is there: the zero-filled slack stays in proportion.
  out_.resize(used + std::max({count, used / 2, kLeastGrowth}));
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
  finish();
  out_.append(text);
}

}  // namespace tessaly
