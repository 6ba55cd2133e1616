#include "ui/hud_request.h"

#include <charconv>
#include <cstdint>

#include "text/utf8_text.h"
#include "ui/request_headers.h"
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
  for_each_header(text, [&](std::string_view name, std::string_view value) {
    if (equals_ignoring_case(name, "Host")) {
      head.hosts.emplace_back(value);
    } else if (equals_ignoring_case(name, "Origin")) {
      head.origins.emplace_back(value);
    } else if (equals_ignoring_case(name, "Content-Length")) {
      content_length.add(value);
    } else if (equals_ignoring_case(name, "Expect")) {
      head.expects_continue = head.expects_continue || equals_ignoring_case(value, "100-continue");
    }
  });
  head.content_length = content_length.length();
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
  HudRequest request{parse_request_head(received), {}};
  request.body = request_body(request.head, received);
  return request;
}

}  // namespace tessaly
