#pragma once

// In-memory byte streams for driving the MCP bridge without standard input
// and output.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "mcp/byte_stream.h"

namespace tessaly::testing {

// Hands out `input` in reads of at most `chunk` bytes, then the end of input
// (or `failure`, if set). Counts the bytes handed out.
class StringSource final : public mcp::ByteSource {
 public:
  explicit StringSource(std::string input, std::size_t chunk = 4096,
                        std::optional<std::errc> failure = std::nullopt)
      : input_(std::move(input)), chunk_(chunk), failure_(failure) {}

  Result<std::size_t> read_some(std::span<char> buffer) override {
    if (offset_ == input_.size()) {
      if (failure_) return os_error(std::make_error_code(*failure_));
      return std::size_t{0};
    }
    const std::size_t count = std::min({buffer.size(), chunk_, input_.size() - offset_});
    std::copy_n(input_.data() + offset_, count, buffer.data());
    offset_ += count;
    return count;
  }

  std::size_t handed_out() const { return offset_; }

 private:
  std::string input_;
  std::size_t chunk_;
  std::optional<std::errc> failure_;
  std::size_t offset_ = 0;
};

// Collects every write; fails each write after the first `writes_allowed`.
class StringSink final : public mcp::ByteSink {
 public:
  explicit StringSink(std::size_t writes_allowed = static_cast<std::size_t>(-1))
      : writes_allowed_(writes_allowed) {}

  Status write_all(std::string_view bytes) override {
    if (writes_ == writes_allowed_) return os_error(std::make_error_code(std::errc::broken_pipe));
    ++writes_;
    written_.append(bytes);
    return ok_status();
  }

  const std::string& written() const { return written_; }
  std::size_t writes() const { return writes_; }

 private:
  std::size_t writes_allowed_;
  std::size_t writes_ = 0;
  std::string written_;
};

}  // namespace tessaly::testing
