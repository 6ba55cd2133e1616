/*
 * Feeds raw HTTP request bytes to the head parser and the whole-request parser and compares the
 * fields they give back. One test reads a full request in a single pass, two vary Content-Length
 * and Expect on the head alone, and the last checks where the body is cut and how it is decoded.
 * The tables hold one request per row, and a failing row prints its request or its name.
 */
#include "ui/hud_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessaly {
namespace {

TEST(HudRequest, TakesTheLineAndTheHeadersTheServerLooksAtInOnePass) {
  // Mixed header case, a space before a colon and a header-like line after the body all sit in one
  // input, so a single parse has to cope with them together.
  const HudRequest request = parse_request(
      "POST /webhook/x?y=1 HTTP/1.1\r\n"
      "host: localhost:7474\r\n"
      "Origin: http://127.0.0.1\r\n"
      "HOST : second\r\n"
      "Expect: 100-Continue\r\n"
      "Content-Length: 2\r\n"
      "\r\n"
      "{}Host: in-the-body\r\n");
  EXPECT_EQ(request.head.method, "POST");
  EXPECT_EQ(request.head.path, "/webhook/x?y=1");
  // Both Host values are kept in order of arrival, so a caller can tell that the header was sent
  // twice.
  EXPECT_EQ(request.head.hosts, (std::vector<std::string>{"localhost:7474", "second"}));
  EXPECT_EQ(request.head.origins, (std::vector<std::string>{"http://127.0.0.1"}));
  EXPECT_TRUE(request.head.expects_continue);
  EXPECT_EQ(request.head.content_length, 2U);
  // The offset counts bytes from the start of the request: 30 for the request line, 104 for the
  // five headers with their line ends and 2 for the blank line.
  EXPECT_EQ(request.head.body_start, 136U);
  // Content-Length 2 ends the body after "{}", so the Host text behind it reaches neither the body
  // nor the hosts.
  EXPECT_EQ(request.body, "{}");

  // Without a blank line the headers that did arrive are still reported, and the empty body_start
  // tells that the head is not finished.
  const RequestHead partial = parse_request_head("GET /api/status HTTP/1.1\r\nHost: x\r\n");
  EXPECT_EQ(partial.hosts, (std::vector<std::string>{"x"}));
  EXPECT_FALSE(partial.body_start.has_value());
  // A request line of one token makes no method and no path.
  EXPECT_FALSE(parse_request_head("GET\r\nHost: x\r\n\r\n").has_request_line());
  // Header values are decoded too: a Host with an invalid byte holds U+FFFD.
  EXPECT_EQ(parse_request_head("GET / HTTP/1.1\r\nHost: a\xFF\r\n\r\n").hosts,
            (std::vector<std::string>{"a\xEF\xBF\xBD"}));
}

TEST(HudRequest, AcceptsOnlyPlainAgreeingDecimalContentLengths) {
  struct Case {
    const char* headers;
    std::optional<std::size_t> length;
  };
  // A sign, an inner space, an empty value, a number too large to hold or two different values
  // give no length at all, while the same number twice still counts. A second length after the
  // blank line is body text, so that row keeps 5.
  const Case cases[] = {
      {"POST / HTTP/1.1\r\nContent-Length: 42", 42},
      {"POST / HTTP/1.1\r\ncontent-length:0", 0},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5", 5},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6", std::nullopt},
      {"POST / HTTP/1.1\r\nContent-Length: -1", std::nullopt},
      {"POST / HTTP/1.1\r\nContent-Length: +1", std::nullopt},
      {"POST / HTTP/1.1\r\nContent-Length: 1 2", std::nullopt},
      {"POST / HTTP/1.1\r\nContent-Length:", std::nullopt},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999", std::nullopt},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nContent-Length: 6", 5},
      {"POST / HTTP/1.1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_request_head(c.headers).content_length, c.length) << c.headers;
  }
}

TEST(HudRequest, RecognisesExpectContinueOnlyAmongTheHeaders) {
  struct Case {
    const char* request;
    bool expects_continue;
  };
  const Case cases[] = {
      {"POST / HTTP/1.1\r\nExpect: 100-Continue\r\n\r\n", true},
      {"POST / HTTP/1.1\r\nExpect: something-else\r\n\r\n", false},
      {"POST / HTTP/1.1\r\n\r\nExpect: 100-continue", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_request_head(c.request).expects_continue, c.expects_continue) << c.request;
  }
}

TEST(HudRequest, BodyFollowsContentLengthOrElseTheBlankLineRule) {
  struct Case {
    const char* name;
    const char* request;
    const char* body;
  };
  // A usable length wins over blank lines: 11 covers the 5 bytes before the inner blank line, its
  // 4 bytes and the 2 after it. Without a usable length the body runs to the next blank line or to
  // the end. A request with no blank line at all gets "{}" as its body, but one whose blank line
  // is followed by nothing gets an empty body.
  const Case cases[] = {
      {"no blank line", "POST /api/run HTTP/1.1\r\nHost: x\r\n", "{}"},
      {"empty body", "POST /api/run HTTP/1.1\r\n\r\n", ""},
      {"body without length", "POST /a HTTP/1.1\r\nHost: x\r\n\r\n{\"a\":1}", "{\"a\":1}"},
      {"no length: cut at the next blank line", "POST /a\r\n\r\n{\"a\":\r\n\r\n1}", "{\"a\":"},
      {"length keeps inner blank lines", "POST /a\r\nContent-Length: 11\r\n\r\n{\"a\":\r\n\r\n1}",
       "{\"a\":\r\n\r\n1}"},
      {"length cuts trailing bytes", "POST /a\r\ncontent-length: 7\r\n\r\n{\"a\":1}GET / HTTP/1.1",
       "{\"a\":1}"},
      {"length beyond what arrived", "POST /a\r\nContent-Length: 99\r\n\r\n{\"a\"", "{\"a\""},
      {"length zero", "POST /a\r\nContent-Length: 0\r\n\r\n{\"a\":1}", ""},
      {"invalid length falls back", "POST /a\r\nContent-Length: 7x\r\n\r\n{}\r\n\r\nmore", "{}"},
      {"disagreeing lengths fall back",
       "POST /a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab\r\n\r\nc", "ab"},
      // Content-Length counts bytes as sent; the body is decoded after the cut.
      {"length counts bytes, not decoded text",
       "POST /a\r\nContent-Length: 10\r\n\r\n{\"p\":\"a\xFF\"}", "{\"p\":\"a\xEF\xBF\xBD\"}"},
      {"a byte after the document stays in the body", "POST /a\r\nContent-Length: 3\r\n\r\n{}\xFF",
       "{}\xEF\xBF\xBD"},
      {"a character cut by the length is replaced",
       "POST /a\r\nContent-Length: 2\r\n\r\na\xE2\x82\xB9", "a\xEF\xBF\xBD"},
      {"no length: invalid bytes decoded", "POST /a\r\n\r\n\xC0{}", "\xEF\xBF\xBD{}"},
      {"length in the body is not a header", "POST /a\r\n\r\nContent-Length: 1\r\n\r\nxyz",
       "Content-Length: 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_request(c.request).body, c.body) << c.name;
}

}  // namespace
}  // namespace tessaly
