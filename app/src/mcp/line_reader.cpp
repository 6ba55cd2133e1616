#include "mcp/line_reader.h"

#include <cstring>

namespace tessaly::mcp {

namespace {

// Bytes asked of the source per read.
constexpr std::size_t kReadChunkBytes = 64 * 1024;
// Room a long line leaves behind is given back rather than kept for the next.
constexpr std::size_t kKeptLineCapacity = 1024 * 1024;

}  // namespace

LineReader::LineReader(ByteSource& source)
    : source_(source), buffer_(std::make_unique_for_overwrite<char[]>(kReadChunkBytes)) {}

Result<bool> LineReader::refill() {
  start_ = end_ = 0;
  if (input_ended_) return false;
  auto got = source_.read_some({buffer_.get(), kReadChunkBytes});
  if (!got.ok()) return got.error();
  if (got.value() == 0) {
    input_ended_ = true;
    return false;
  }
  end_ = got.value();
  return true;
}

Result<std::optional<InputLine>> LineReader::next() {
  if (pending_.capacity() > kKeptLineCapacity) std::string().swap(pending_);
  pending_.clear();
  bool too_long = false;
  bool started = false;  // some byte of this line has been read

  while (true) {
    const char* unread = buffer_.get() + start_;
    const std::size_t available = end_ - start_;
    const auto* line_feed = static_cast<const char*>(std::memchr(unread, '\n', available));

    if (line_feed == nullptr) {
      // The line goes on past what is buffered: keep it unless it cannot fit.
      started = started || available > 0;
      // One byte over the limit may yet be the CR of a CR LF.
      if (!too_long && pending_.size() + available > kMaxLineBytes + 1) {
        too_long = true;
        std::string().swap(pending_);
      }
      if (!too_long) pending_.append(unread, available);
      auto more = refill();
      if (!more.ok()) return more.error();
      if (more.value()) continue;
      if (!started) return std::optional<InputLine>();
      if (too_long || pending_.size() > kMaxLineBytes) {
        return std::optional<InputLine>(InputLine{{}, true});
      }
      return std::optional<InputLine>(InputLine{pending_, false});
    }

    const auto length = static_cast<std::size_t>(line_feed - unread);
    start_ += length + 1;
    if (too_long) return std::optional<InputLine>(InputLine{{}, true});

    std::string_view text(unread, length);
    if (!pending_.empty()) {
      pending_.append(unread, length);
      text = pending_;
    }
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.size() > kMaxLineBytes) return std::optional<InputLine>(InputLine{{}, true});
    return std::optional<InputLine>(InputLine{text, false});
  }
}

}  // namespace tessaly::mcp
