/*
 * Strips chunk framing from a request body in place, one framing byte or one run of data per turn
 * of a state machine. Its whole progress lives in members, so input may break off after any byte
 * and the next call resumes in the same step. Each call starts reading at data_, so after
 * Incomplete the caller must put new bytes straight after the decoded data. Once the state is
 * anything but Incomplete, nothing more is decoded.
 */
#include "ui/chunked_body.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

ChunkedBody::State ChunkedBody::decode(std::span<char> space, std::size_t received) {
  if (state_ == State::Complete) {
    // Only the data stays in use, so anything past it arrived since.
    bytes_follow_ = bytes_follow_ || received > data_;
  }
  if (state_ != State::Incomplete) return state_;
  std::size_t at = data_;  // every byte before was consumed by earlier calls
  while (at < received) {
    const char c = space[at];
    // Framing lines are bounded; data is bounded by the space.
    if (step_ != Step::Data && ++line_length_ > kLongestLine) return fail(State::Malformed);
    switch (step_) {
      case Step::SizeFirstDigit:
      case Step::SizeDigits: {
        const int digit = hex_value(c);
        if (digit >= 0) {
          // "1a" gives 1, then 1 * 16 + 10 = 26.
          chunk_left_ = chunk_left_ * 16 + static_cast<std::size_t>(digit);
          // Checked at every digit, so the size can never overflow.
          if (chunk_left_ > space.size() - data_) return fail(State::TooLarge);
          step_ = Step::SizeDigits;
          ++at;
          break;
        }
        if (step_ == Step::SizeFirstDigit) return fail(State::Malformed);
        step_ = Step::SizeSpace;
        // Without this, the byte would count twice toward kLongestLine.
        --line_length_;  // the same byte again, as what follows the digits
        break;
      }
      // After a blank only more blanks, ';' or CR may follow, so "1 2" is malformed.
      case Step::SizeSpace:
        if (c == ';') {
          step_ = Step::Extension;
        } else if (c == '\r') {
          step_ = Step::SizeLineFeed;
        } else if (!is_space_or_tab(c)) {
          return fail(State::Malformed);
        }
        ++at;
        break;
      case Step::Extension:
        if (c == '\r') {
          step_ = Step::SizeLineFeed;
        } else if (c == '\n') {
          return fail(State::Malformed);
        }
        ++at;
        break;
      case Step::SizeLineFeed:
        if (c != '\n') return fail(State::Malformed);
        ++at;
        line_length_ = 0;
        // Size 0 marks the last chunk. Data counts chunk_left_ down to 0, so the next size line
        // starts from zero.
        step_ = chunk_left_ == 0 ? Step::TrailerLineStart : Step::Data;
        break;
      case Step::Data: {
        // Moved down over the framing before it, as much as has arrived.
        const std::size_t count = std::min(chunk_left_, received - at);
        // Source and target may overlap, hence memmove: in "5\r\nhello" five bytes move down by
        // three. A chunk resumed in a later call already lies in place.
        if (at != data_) std::memmove(space.data() + data_, space.data() + at, count);
        data_ += count;
        at += count;
        chunk_left_ -= count;
        if (chunk_left_ == 0) step_ = Step::DataCarriageReturn;
        break;
      }
      case Step::DataCarriageReturn:
        if (c != '\r') return fail(State::Malformed);
        ++at;
        step_ = Step::DataLineFeed;
        break;
      case Step::DataLineFeed:
        if (c != '\n') return fail(State::Malformed);
        ++at;
        line_length_ = 0;
        step_ = Step::SizeFirstDigit;
        break;
      case Step::TrailerLineStart:
        ++at;
        // CR at the start of a line means the empty line that ends the body.
        step_ = c == '\r' ? Step::FinalLineFeed : Step::TrailerLine;
        if (c == '\n') return fail(State::Malformed);
        break;
      case Step::TrailerLine:
        if (c == '\r') {
          step_ = Step::TrailerLineFeed;
        } else if (c == '\n') {
          return fail(State::Malformed);
        }
        ++at;
        break;
      case Step::TrailerLineFeed:
        if (c != '\n') return fail(State::Malformed);
        ++at;
        line_length_ = 0;
        step_ = Step::TrailerLineStart;
        break;
      case Step::FinalLineFeed:
        if (c != '\n') return fail(State::Malformed);
        // `at` still points at the final LF, so the first byte past the body is at + 1.
        bytes_follow_ = at + 1 < received;
        return state_ = State::Complete;
    }
  }
  return state_;
}

}  // namespace tessaly
