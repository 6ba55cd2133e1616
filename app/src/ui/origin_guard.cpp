/*
 * Decides whether a request's Host and Origin values all name the loopback interface. An Origin
 * must begin with the plain http scheme, and the rest of it then goes through the same authority
 * check as a Host value. One failing value refuses the whole request.
 */
#include "ui/origin_guard.h"

#include <algorithm>

#include "ui/hud_request.h"
#include "ui/request_headers.h"

namespace tessaly {

namespace {

constexpr std::string_view kLoopbackHosts[] = {"127.0.0.1", "localhost", "[::1]"};
constexpr std::string_view kOriginScheme = "http://";

bool is_decimal(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "host" or "host:port" naming the loopback interface.
bool is_loopback_authority(std::string_view authority) {
  std::size_t host_length = std::min(authority.find(':'), authority.size());
  // An IPv6 literal has colons of its own, so its host runs through the closing bracket:
  // "[::1]:8080" splits at 5 into "[::1]" and ":8080".
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host_length = close + 1;
  }
  const std::string_view host = authority.substr(0, host_length);
  const std::string_view port = authority.substr(host_length);
  // What follows the host must be nothing or a colon with digits; "localhost:" fails because
  // is_decimal refuses empty text.
  if (!port.empty() && !(port.front() == ':' && is_decimal(port.substr(1)))) return false;
  return std::any_of(
      std::begin(kLoopbackHosts), std::end(kLoopbackHosts),
      [host](std::string_view allowed) { return equals_ignoring_case(host, allowed); });
}

bool is_loopback_origin(std::string_view origin) {
  return origin.size() > kOriginScheme.size() &&
         equals_ignoring_case(origin.substr(0, kOriginScheme.size()), kOriginScheme) &&
         is_loopback_authority(origin.substr(kOriginScheme.size()));
}

}  // namespace

bool passes_origin_guard(const RequestHead& head) {
  return std::all_of(head.hosts.begin(), head.hosts.end(), is_loopback_authority) &&
         std::all_of(head.origins.begin(), head.origins.end(), is_loopback_origin);
}

}  // namespace tessaly
