#include "text/text_out.h"

#include <algorithm>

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

}  // namespace tessaly
