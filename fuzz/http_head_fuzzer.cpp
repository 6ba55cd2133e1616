// How the HUD reads a request's head, alone: arbitrary header blocks through
// parse_request_head and a RequestTracker fed the bytes in arbitrary pieces.
// No engine and no reply, so the reading rules get every input:
// - Content-Length counts only when every such header (name in any case,
//   value trimmed of spaces and tabs) holds the same plain decimal number;
// - "Expect: 100-continue" (in any case) asks for a continue;
// - Transfer-Encoding's codings, from all such headers, are undone only when
//   they are "chunked" alone; any other list is refused;
// - the head ends at the first "\r\n\r\n" and the body starts after it;
// - a chunked body is what a plain, whole-text chunk reader makes of it, and
//   a body that cannot fit the buffer is refused;
// - a request followed piece by piece is the request read at once, and how
//   far it has arrived only moves forward and agrees with those rules.
// The last bytes of the input choose where the pieces end.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "request_arrival.h"
#include "text/utf8_text.h"
#include "ui/hud_request.h"
#include "ui/request_buffer.h"
#include "ui/request_progress.h"
#include "ui/request_text.h"

namespace {

using tessaly::fuzzing::check;

constexpr std::string_view kHeadEnd = "\r\n\r\n";
// How many pieces at most the request arrives in.
constexpr std::size_t kMostPieces = 12;
// Longer than the server's 65,536-byte buffer.
constexpr std::size_t kLongestPiece = 70'000;

bool is_ascii_letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

bool same_ignoring_case(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const char a = left[i];
    const char b = right[i];
    if (a == b) continue;
    if (!is_ascii_letter(a) || (a | 0x20) != (b | 0x20)) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A plain decimal number: digits only, at least one, within 64 bits.
std::optional<std::size_t> plain_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    if (value > (SIZE_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// What the head says, read straight from the bytes by the rules above. The
// fields compared are ASCII, so reading the undecoded bytes gives what the
// server reads in the decoded text.
struct ExpectedHead {
  std::optional<std::size_t> body_start;
  tessaly::RequestHead::Coding coding = tessaly::RequestHead::Coding::None;
  std::optional<std::size_t> content_length;
  bool expects_continue = false;
  std::size_t hosts = 0;
  std::size_t origins = 0;
};

ExpectedHead expected_head(std::string_view received) {
  ExpectedHead expected;
  const std::size_t end = received.find(kHeadEnd);
  if (end != std::string_view::npos) expected.body_start = end + kHeadEnd.size();
  std::string_view head = received.substr(0, end);

  bool lengths_agree = true;
  std::optional<std::size_t> length;
  bool coded = false;
  std::vector<std::string_view> codings;
  std::size_t line_start = head.find('\n');
  while (line_start != std::string_view::npos) {
    ++line_start;
    const std::size_t line_end = head.find('\n', line_start);
    std::string_view line =
        head.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                                   : line_end - line_start);
    line_start = line_end;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (same_ignoring_case(name, "Content-Length")) {
      const auto parsed = plain_decimal(value);
      lengths_agree = lengths_agree && parsed && (!length || *length == *parsed);
      length = parsed;
    } else if (same_ignoring_case(name, "Transfer-Encoding")) {
      coded = true;
      for (std::size_t start = 0; start <= value.size();) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        const std::string_view coding = trimmed(value.substr(start, comma - start));
        if (!coding.empty()) codings.push_back(coding);
        start = comma + 1;
      }
    } else if (same_ignoring_case(name, "Expect")) {
      expected.expects_continue |= same_ignoring_case(value, "100-continue");
    } else if (same_ignoring_case(name, "Host")) {
      ++expected.hosts;
    } else if (same_ignoring_case(name, "Origin")) {
      ++expected.origins;
    }
  }
  if (lengths_agree) expected.content_length = length;
  if (coded) {
    expected.coding = codings.size() == 1 && same_ignoring_case(codings[0], "chunked")
                          ? tessaly::RequestHead::Coding::Chunked
                          : tessaly::RequestHead::Coding::Unsupported;
  }
  return expected;
}

void check_head(const tessaly::RequestHead& head, const ExpectedHead& expected,
                std::string_view received) {
  check(head.body_start == expected.body_start, "the body starts after the first CRLFCRLF",
        received);
  check(head.content_length == expected.content_length,
        "Content-Length counts only when every such header holds the same plain number", received);
  check(head.transfer_coding == expected.coding,
        "only Transfer-Encoding: chunked alone is undone, any other coding refused", received);
  check(head.expects_continue == expected.expects_continue,
        "Expect: 100-continue in any case asks for a continue", received);
  check(head.hosts.size() == expected.hosts && head.origins.size() == expected.origins,
        "every Host and Origin header is kept", received);
  check(head.method.empty() == head.path.empty(), "method and path come together", received);
}

// A chunked body read the plain way, from the whole text at once: sizes in
// hexadecimal, ';' extensions skipped, trailer lines dropped, CRLF line
// ends, no other CR or LF. nullopt when the framing is broken or ends early.
std::optional<std::string> dechunked(std::string_view rest) {
  std::string data;
  for (;;) {
    const std::size_t line_end = rest.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    std::string_view line = rest.substr(0, line_end);
    rest.remove_prefix(line_end + 2);
    if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    line = line.substr(0, line.find(';'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) return std::nullopt;
    std::size_t size = 0;
    for (const char c : line) {
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0 || size > (SIZE_MAX >> 4)) return std::nullopt;
      size = size * 16 + static_cast<std::size_t>(digit);
    }
    if (size == 0) break;
    if (rest.size() < size + 2 || rest.substr(size, 2) != "\r\n") return std::nullopt;
    data += rest.substr(0, size);
    rest.remove_prefix(size + 2);
  }
  for (;;) {  // trailer lines, then the empty line
    const std::size_t line_end = rest.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    if (rest.substr(0, line_end).find_first_of("\r\n") != std::string_view::npos) {
      return std::nullopt;
    }
    if (line_end == 0) return data;
    rest.remove_prefix(line_end + 2);
  }
}

void check_body(const tessaly::HudRequest& request, std::string_view received) {
  check(tessaly::is_valid_utf8(request.body), "the body is UTF-8", request.body);
  const tessaly::RequestHead& head = request.head;
  if (!head.body_start) {
    check(request.body == "{}" && !request.fault,
          "a request whose head never ended has the body {}", received);
    return;
  }
  // What the buffer can hold of the body; the fuzzer's pieces are longer.
  const std::size_t room = tessaly::kRequestBufferSize - *head.body_start;
  const std::string_view rest = received.substr(*head.body_start);
  using Coding = tessaly::RequestHead::Coding;
  if (head.transfer_coding == Coding::Unsupported) {
    check(request.fault == tessaly::RequestFault::Malformed, "other codings are refused", received);
    return;
  }
  if (head.transfer_coding == Coding::Chunked) {
    // Framing lines of at most a few kilobytes and data that fits: the
    // plain reader is the oracle. Beyond those bounds the request is
    // refused one way or the other.
    const auto data = dechunked(rest);
    if (!request.fault) {
      check(data.has_value() && request.body == tessaly::repair_utf8(*data),
            "a chunked body is its chunks' data", received);
    } else if (data && rest.size() < room && rest.size() <= tessaly::ChunkedBody::kLongestLine) {
      check(false, "a chunked body that fits, framing and all, is not refused", received);
    }
    return;
  }
  if (head.content_length && *head.content_length > room) {
    check(request.fault == tessaly::RequestFault::TooLarge,
          "a Content-Length body that cannot fit is refused", received);
    return;
  }
  check(!request.fault, "a request that fits is not refused", received);
  const std::string_view sent = head.content_length ? rest.substr(0, *head.content_length)
                                                    : rest.substr(0, rest.find(kHeadEnd));
  check(request.body == tessaly::repair_utf8(sent.substr(0, room)),
        "the body is the Content-Length bytes after the head, else up to the next CRLFCRLF",
        received);
}

// Follows the request through `ends` (increasing offsets, the last one the
// whole length) and checks each judgement against the rules.
void check_arrival(std::string_view received, const std::vector<std::size_t>& ends,
                   const tessaly::HudRequest& whole) {
  tessaly::RequestProgress before;
  // The first separator in a part is the first in the whole once it fits.
  const std::size_t head_end = received.find(kHeadEnd);
  const tessaly::fuzzing::Followed followed = tessaly::fuzzing::follow_arrival(
      received, ends, [&](const tessaly::RequestProgress& now, std::size_t arrived) {
        const std::string_view part = received.substr(0, arrived);
        const bool headers =
            head_end != std::string_view::npos && head_end + kHeadEnd.size() <= arrived;
        check(now.headers_complete == headers, "headers are complete once CRLFCRLF has arrived",
              part);
        if (headers && whole.head.transfer_coding == tessaly::RequestHead::Coding::None) {
          const std::size_t body_bytes = arrived - (head_end + kHeadEnd.size());
          const auto length = whole.head.content_length;
          check(now.complete == (!now.fault && (!length || body_bytes >= *length)),
                "a request is complete once its Content-Length body bytes have arrived", part);
        }
        if (headers) {
          check(now.awaits_continue == (!now.complete && !now.fault && whole.head.expects_continue),
                "a request awaits 100-continue exactly while it asks for one and misses body "
                "bytes",
                part);
        } else {
          check(!now.complete && !now.awaits_continue && !now.fault,
                "no request is complete or refused before its head", part);
        }
        check(now.headers_complete >= before.headers_complete && now.complete >= before.complete &&
                  (!before.fault || now.fault),
              "arrival only moves forward", part);
        before = now;
      });
  tessaly::fuzzing::check_followed(received, followed, whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  // Piece lengths come from the end of the input, the request from the rest.
  std::vector<std::size_t> lengths(provider.ConsumeIntegralInRange<std::size_t>(0, kMostPieces));
  for (std::size_t& length : lengths)
    length = provider.ConsumeIntegralInRange<std::size_t>(0, kLongestPiece);
  const std::string received = provider.ConsumeRemainingBytesAsString();

  std::vector<std::size_t> ends;
  std::size_t end = 0;
  for (const std::size_t length : lengths) {
    end = std::min(received.size(), end + length);
    ends.push_back(end);
  }
  ends.push_back(received.size());

  const tessaly::HudRequest whole = tessaly::parse_request(received);
  // A connection reads at most its buffer; the head is what fits in it.
  check_head(whole.head, expected_head(received.substr(0, tessaly::kRequestBufferSize)), received);
  check_body(whole, received);
  check_arrival(received, ends, whole);
  return 0;
}
