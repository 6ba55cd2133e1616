#include "ui/hud_request.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>

#include "text/utf8_text.h"
#include "ui/request_buffer.h"
#include "ui/request_headers.h"
#include "ui/request_progress.h"
#include "ui/request_text.h"

namespace tessaly {

namespace {

constexpr std::string_view kMissingBody = "{}";

std::optional<std::size_t> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<std::size_t>(value);
}

// Folds the Content-Length headers of one head, in order: disagreeing or
// malformed lengths leave the body boundary unknown.
class ContentLengthHeaders {
 public:
  void add(std::string_view value) {
    const auto parsed = parse_decimal(value);
    valid_ = valid_ && parsed.has_value() && (!length_ || *length_ == *parsed);
    length_ = parsed;
  }
  std::optional<std::size_t> length() const { return valid_ ? length_ : std::nullopt; }

 private:
  std::optional<std::size_t> length_;
  bool valid_ = true;
};

// Folds the Transfer-Encoding headers of one head, in order: their codings,
// comma-separated, make one list. Only the list that is "chunked" alone is
// undone here; any other coding would leave a body the routes cannot read.
class TransferEncodingHeaders {
 public:
  void add(std::string_view value) {
    seen_ = true;
    while (!value.empty()) {
      const std::size_t comma = value.find(',');
      const std::string_view coding = trim_header_space(value.substr(0, comma));
      if (!coding.empty()) {
        ++codings_;
        chunked_ = equals_ignoring_case(coding, "chunked");
      }
      value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
  }
  RequestHead::Coding coding() const {
    if (!seen_) return RequestHead::Coding::None;
    return codings_ == 1 && chunked_ ? RequestHead::Coding::Chunked
                                     : RequestHead::Coding::Unsupported;
  }

 private:
  bool seen_ = false;
  std::size_t codings_ = 0;
  bool chunked_ = false;  // the last coding so far is "chunked"
};

// The head's fields from `head_bytes`: the bytes before the "\r\n\r\n", or
// everything received when it has not arrived.
RequestHead read_head(std::string_view head_bytes) {
  RequestHead head;
  // The head ends at an ASCII byte, so decoding it alone gives the same text
  // as decoding the whole request and cutting there. Nearly every head is
  // valid UTF-8 already and is read where it lies; only a head that is not
  // is repaired into a copy.
  std::string repaired;
  if (!is_valid_utf8(head_bytes)) repaired = repair_utf8(head_bytes);
  const std::string_view text = repaired.empty() ? head_bytes : std::string_view(repaired);

  if (const auto line = parse_request_line(text)) {
    head.method = line->method;
    head.path = line->path;
  }
  ContentLengthHeaders content_length;
  TransferEncodingHeaders transfer_encoding;
  for_each_header(text, [&](std::string_view name, std::string_view value) {
    if (equals_ignoring_case(name, "Host")) {
      head.hosts.emplace_back(value);
    } else if (equals_ignoring_case(name, "Origin")) {
      head.origins.emplace_back(value);
    } else if (equals_ignoring_case(name, "Content-Length")) {
      content_length.add(value);
    } else if (equals_ignoring_case(name, "Transfer-Encoding")) {
      transfer_encoding.add(value);
    } else if (equals_ignoring_case(name, "Expect")) {
      head.expects_continue = head.expects_continue || equals_ignoring_case(value, "100-continue");
    }
  });
  head.content_length = content_length.length();
  head.transfer_coding = transfer_encoding.coding();
  return head;
}

}  // namespace

RequestHead parse_request_head(std::string_view received) {
  const auto block_end = header_block_end(received);
  return block_end ? parse_request_head(received, *block_end) : read_head(received);
}

RequestHead parse_request_head(std::string_view received, std::size_t block_end) {
  RequestHead head = read_head(received.substr(0, block_end));
  head.body_start = block_end + kHeaderBlockEnd.size();
  return head;
}

std::string request_body(const RequestHead& head, std::string_view received) {
  if (!head.body_start) return std::string(kMissingBody);
  const std::string_view rest = received.substr(*head.body_start);
  if (head.content_length) return repair_utf8(rest.substr(0, *head.content_length));
  return repair_utf8(rest.substr(0, rest.find(kHeaderBlockEnd)));
}

HudRequest parse_request(std::string_view received) {
  // As a connection reads it: into a buffer of its size, each read filling
  // the space left, until the request is whole, refused, or the buffer is
  // full. A chunked body is taken apart as it comes, which frees space.
  std::string buffer(kRequestBufferSize, '\0');
  RequestTracker tracker;
  std::size_t in_use = 0;
  RequestProgress progress;
  do {
    const std::string_view read = received.substr(0, buffer.size() - in_use);
    received.remove_prefix(read.size());
    buffer.replace(in_use, read.size(), read);
    progress = tracker.progress(buffer, in_use + read.size());
    in_use = progress.bytes_in_use;
  } while (!received.empty() && !progress.complete && !progress.fault && in_use < buffer.size());
  return tracker.request(std::string_view(buffer).substr(0, in_use));
}

}  // namespace tessaly
