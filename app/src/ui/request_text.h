#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// Taking one received HUD request apart: its text, request line and body.
// Pure functions over text; safe to call from any thread.

// The received bytes as UTF-8 text, each invalid sequence (each maximal
// ill-formed subpart) replaced by U+FFFD, so every later comparison and
// JSON parse sees valid UTF-8.
std::string decode_request_text(std::string_view bytes);

// The first two tokens of the request line, viewing into the request text.
struct RequestLine {
  std::string_view method;
  std::string_view path;
};

// The request line is the text up to the first line feed (a carriage return
// just before it excluded), split on runs of Unicode white space. Returns
// nullopt when fewer than two tokens result; the connection then closes
// without a reply. Method and path are kept verbatim (case, query string).
std::optional<RequestLine> parse_request_line(std::string_view text);

// The body text the POST routes parse. With a valid Content-Length header,
// exactly that many bytes after the first "\r\n\r\n" (fewer if fewer
// arrived; never half a character). Without one, the text between the first
// "\r\n\r\n" and the next one (or the end); "{}" when there is no
// "\r\n\r\n" at all. Content-Length counts bytes of the decoded text, which
// are the bytes sent whenever the body was valid UTF-8.
std::string request_body(std::string_view text);

}  // namespace tessaly
