#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/result.h"
#include "mcp/byte_stream.h"

namespace tessaly::mcp {

// Longest message line the bridge takes, line end not counted. A longer line
// is skipped rather than held in memory.
inline constexpr std::size_t kMaxLineBytes = 16 * 1024 * 1024;

// One line of input without its line end (LF, or CR LF).
struct InputLine {
  std::string_view text;  // valid until the next read; empty when too_long
  bool too_long = false;  // longer than kMaxLineBytes; its bytes were dropped
};

// Splits a byte source into lines, reading only as far as the line it
// returns needs, so a backlog of requests stays in the source rather than in
// memory. A last line without a line end is still a line. Not thread-safe.
class LineReader {
 public:
  explicit LineReader(ByteSource& source);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line; nullopt once input has ended; the source's error if
  // reading fails.
  Result<std::optional<InputLine>> next();

 private:
  // Reads more input into the empty buffer; false at the end of input.
  Result<bool> refill();

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0;  // unread bytes are buffer_[start_, end_)
  std::size_t end_ = 0;
  bool input_ended_ = false;
  std::string pending_;  // a line that spans reads
};

}  // namespace tessaly::mcp
