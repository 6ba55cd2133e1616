#include "ui/origin_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/hud_request.h"

namespace tessaly {
namespace {

TEST(OriginGuard, PassesOnlyLoopbackHostsAndOrigins) {
  struct Case {
    const char* headers;  // header lines after the request line
    bool passes;
  };
  // The whole host has to match, so localhost.evil.example fails although it begins with
  // localhost. After a colon the port must be digits, and one bad Host fails the request even
  // beside a good one.
  const Case cases[] = {
      {"", true},
      {"Content-Type: application/json\r\n", true},
      {"Host: 127.0.0.1:7474\r\n", true},
      {"Host: localhost\r\n", true},
      {"HOST: LocalHost:80\r\n", true},
      {"Host: [::1]:8080\r\n", true},
      {"Host: [::1]\r\n", true},
      {"Host: 127.0.0.1:7474\r\nOrigin: http://127.0.0.1:7474\r\n", true},
      {"origin: http://localhost\r\n", true},
      {"Origin: http://[::1]:9\r\n", true},
      {"Host: evil.example\r\n", false},
      {"Host: evil.example:7474\r\n", false},
      {"Host: localhost.evil.example\r\n", false},
      {"Host: 127.0.0.2\r\n", false},
      {"Host: localhost:\r\n", false},
      {"Host: localhost:80x\r\n", false},
      {"Host: [::1\r\n", false},
      {"Host: \r\n", false},
      {"Host: localhost\r\nHost: evil.example\r\n", false},
      {"Host: localhost\r\nOrigin: http://evil.example\r\n", false},
      {"Origin: null\r\n", false},
      {"Origin: https://localhost\r\n", false},
      {"Origin: http://localhost/\r\n", false},
      {"Origin: http://localhost.evil.example\r\n", false},
      {"Origin: \r\n", false},
  };
  for (const Case& c : cases) {
    // Each header line brings its own CRLF, so this last one forms the blank line ending the head.
    const std::string request = std::string("GET /api/status HTTP/1.1\r\n") + c.headers + "\r\n";
    EXPECT_EQ(passes_origin_guard(parse_request_head(request)), c.passes) << c.headers;
  }
}

}  // namespace
}  // namespace tessaly
