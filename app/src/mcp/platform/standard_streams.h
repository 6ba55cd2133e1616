#pragma once

#include <memory>

#include "mcp/byte_stream.h"

namespace tessaly::mcp {

// The process's standard input and output as raw, unbuffered byte streams.
// A process without standard input reads as an empty one. Writing to a
// reader that has gone away is an error, not a signal that ends the process.
std::unique_ptr<ByteSource> standard_input();
std::unique_ptr<ByteSink> standard_output();

}  // namespace tessaly::mcp
