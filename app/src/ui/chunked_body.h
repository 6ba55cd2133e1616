#pragma once

#include <cstddef>
#include <span>

namespace tessaly {

// Takes a request body sent with "Transfer-Encoding: chunked" apart as its
// bytes arrive, in place: each chunk's data is moved down over the framing
// before it, so the body's space holds the data so far, then room. Chunk
// sizes are hexadecimal, extensions after ';' are skipped, trailer lines
// are read and dropped; lines end in CRLF. One per request.
class ChunkedBody {
 public:
  enum class State { Incomplete, Complete, Malformed, TooLarge };

  // The longest framing line (a size line with its extensions, a trailer
  // line) that is read before the body counts as malformed.
  static constexpr std::size_t kLongestLine = 4096;

  // `space` is where the body lies, from its first byte to the end of the
  // request buffer; its first `received` bytes have arrived: the data
  // decoded by earlier calls (data_size() of them), then new bytes. Decodes
  // the new bytes as far as they go. The data may never pass the end of
  // `space` (TooLarge).
  State decode(std::span<char> space, std::size_t received);

  // Decoded data at the start of the body's space; the bytes after it are
  // free again for reading once decode() returns Incomplete.
  std::size_t data_size() const { return data_; }
  // After Complete: whether bytes followed the body's end, then or in a
  // later call.
  bool bytes_follow() const { return bytes_follow_; }
  State state() const { return state_; }

 private:
  enum class Step {
    SizeFirstDigit,
    SizeDigits,
    SizeSpace,
    Extension,
    SizeLineFeed,
    Data,
    DataCarriageReturn,
    DataLineFeed,
    TrailerLineStart,
    TrailerLine,
    TrailerLineFeed,
    FinalLineFeed,
  };

  State fail(State state) { return state_ = state; }

  Step step_ = Step::SizeFirstDigit;
  State state_ = State::Incomplete;
  std::size_t data_ = 0;        // decoded bytes at the start of the space
  std::size_t chunk_left_ = 0;  // data bytes of the current chunk still to come
  std::size_t line_length_ = 0;
  bool bytes_follow_ = false;
};

}  // namespace tessaly
