#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The text of a received HUD request and its request line.
// Pure functions over text; safe to call from any thread.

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

}  // namespace tessaly
