#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "engine/result.h"

namespace tessaly::mcp {

// Where the bridge's bytes come from and go to: standard input and output in
// the program, strings in tests. Used by one thread at a time.

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads at least one byte into `buffer` unless input has ended; returns
  // how many were read, 0 at the end of input, or the read error.
  virtual Result<std::size_t> read_some(std::span<char> buffer) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Writes all of `bytes` and flushes them to the reader; the error if that
  // fails (the bytes may be partly written).
  virtual Status write_all(std::string_view bytes) = 0;
};

}  // namespace tessaly::mcp
