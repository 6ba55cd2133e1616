#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// One received HUD request, taken apart once: its request line, the few
// headers the server looks at, and its body. The origin guard and the
// routes read this record instead of the raw bytes. Every text in it is
// valid UTF-8: each invalid sequence of the received bytes became U+FFFD
// before anything was compared. Plain values; safe to share once built.

// What the head of a request says: everything before the first
// "\r\n\r\n", or everything received when none has arrived.
struct RequestHead {
  // The first two tokens of the request line, verbatim (case, query
  // string); both empty when the line holds fewer than two tokens, and the
  // connection then closes without a reply.
  std::string method;
  std::string path;
  std::vector<std::string> hosts;    // every Host header's value, in order
  std::vector<std::string> origins;  // every Origin header's value, in order
  // A valid Content-Length: every such header carries the same plain
  // decimal number. nullopt when absent or invalid.
  std::optional<std::size_t> content_length;
  bool expects_continue = false;  // "Expect: 100-continue"
  // What the Transfer-Encoding headers ask for: nothing, chunked framing
  // (their one coding is "chunked"), or a coding this server does not undo.
  enum class Coding { None, Chunked, Unsupported };
  Coding transfer_coding = Coding::None;
  // Where the body starts in the received bytes; nullopt while (or when)
  // the "\r\n\r\n" ending the head has not arrived.
  std::optional<std::size_t> body_start;

  bool has_request_line() const { return !method.empty(); }
  bool operator==(const RequestHead&) const = default;
};

// Why a request is refused before any route sees it.
enum class RequestFault {
  TooLarge,   // its head and body cannot fit the request buffer
  Malformed,  // its body's framing is broken or incomplete
};

struct HudRequest {
  RequestHead head;
  std::optional<RequestFault> fault;
  // A chunked body's data. With a valid Content-Length, exactly that many
  // received bytes after the head (fewer if fewer arrived). Without either,
  // the bytes up to the next "\r\n\r\n" or the end. "{}" when the head never
  // ended. Decoded after it was cut, so that lengths count bytes as sent.
  std::string body;

  bool operator==(const HudRequest&) const = default;
};

// The head of `received`, in one pass over its lines. Pure; any thread.
RequestHead parse_request_head(std::string_view received);

// The same, for a caller that has found the "\r\n\r\n" already: the
// head block ends at `block_end`.
RequestHead parse_request_head(std::string_view received, std::size_t block_end);

// The body of `received`, whose head is `head` and whose body is not
// chunked (a chunked body is taken apart as it arrives, by RequestTracker).
std::string request_body(const RequestHead& head, std::string_view received);

// The request `received` holds, whole or as far as it arrived, chunked
// bodies included: what a connection makes of the same bytes when they
// arrive as fast as it reads (see RequestTracker).
HudRequest parse_request(std::string_view received);

}  // namespace tessaly
