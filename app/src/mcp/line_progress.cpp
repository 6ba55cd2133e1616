/*
 * Follows one JSON line as it is decoded, keeping the end of the last token, a stack of open
 * containers and what may come next. value_done() reads the top of that stack to choose the next
 * expectation, so after a close it must run once closed() has popped.
 */
#include "mcp/line_progress.h"

#include <fmt/format.h>

#include <algorithm>

#include "text/json_bytes.h"

namespace tessaly::mcp {

std::string fault_at(std::string_view description, std::size_t column) {
  return fmt::format("{} at line 1 column {}", description, column);
}

std::size_t LineProgress::column_at(std::size_t offset) const {
  // In a 10-byte line, offsets 9 and 10 both give column 10; an empty line gives 1.
  return std::max<std::size_t>(1, std::min(offset + 1, line_.size()));
}

std::size_t LineProgress::skip_space(std::size_t offset) const {
  while (offset < line_.size() && is_json_space(line_[offset])) ++offset;
  return offset;
}

std::size_t LineProgress::value_start() const {
  std::size_t at = skip_space(last_end_);
  // In {"a": 1} with last_end_ at 4, this steps over the colon and the space to 6.
  if (at < line_.size() && (line_[at] == ',' || line_[at] == ':')) at = skip_space(at + 1);
  return at;
}

std::size_t LineProgress::number_end(std::size_t at) const {
  const auto digits = [&] {
    while (at < line_.size() && is_digit(line_[at])) ++at;
  };
  if (at < line_.size() && line_[at] == '-') ++at;
  if (at < line_.size() && line_[at] == '0') {
    // A leading zero ends the integer part, so in "01" the token ends before the 1, where
    // leading_zero_at() looks.
    ++at;
  } else {
    digits();
  }
  if (at < line_.size() && line_[at] == '.') {
    ++at;
    digits();
  }
  if (at < line_.size() && (line_[at] == 'e' || line_[at] == 'E')) {
    ++at;
    if (at < line_.size() && (line_[at] == '+' || line_[at] == '-')) ++at;
    digits();
  }
  return at;
}

bool LineProgress::leading_zero_at(std::size_t at) const {
  return last_was_number_ && at == last_end_ && at < line_.size() && is_digit(line_[at]);
}

void LineProgress::value_done(std::size_t end, bool is_number) {
  last_end_ = end;
  last_was_number_ = is_number;
  if (open_objects_.empty()) {
    expect_ = Expect::End;
  } else {
    expect_ = open_objects_.back() ? Expect::NextMember : Expect::NextElement;
  }
}

void LineProgress::opened(bool is_object) {
  open_objects_.push_back(is_object);
  last_end_ = pulled();
  expect_ = is_object ? Expect::FirstKey : Expect::FirstElement;
}

// Needs an open container, since back() on an empty vector is undefined.
bool LineProgress::closed() {
  const bool is_object = open_objects_.back();
  open_objects_.pop_back();
  return is_object;
}

void LineProgress::key_done() {
  last_end_ = pulled();
  expect_ = Expect::Colon;
}

}  // namespace tessaly::mcp
