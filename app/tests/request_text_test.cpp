/*
 * Checks two text functions against tables of cases: one turns raw bytes into well-formed UTF-8,
 * the other splits a method and a path off the first line of a request. Each table is walked by a
 * single loop, and a failure prints the name or request of its case. A case that must yield no
 * request line carries a null method.
 */
#include "ui/request_text.h"

#include <gtest/gtest.h>

#include <string>

#include "text/utf8_text.h"

namespace tessaly {
namespace {

// U+FFFD as UTF-8, `count` times.
std::string replacements(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xEF\xBF\xBD";
  return text;
}

TEST(RequestText, DecodesUtf8ReplacingEachMaximalIllFormedSubpart) {
  struct Case {
    const char* name;
    // A std::string, not a pointer, so that the case with a NUL inside keeps its three bytes.
    std::string bytes;
    std::string text;
  };
  // A cut-off but so far valid prefix becomes one U+FFFD: E2 82 before "z" gives one. ED A0 80
  // gives three, because A0 may not follow ED and so each byte fails alone.
  const Case cases[] = {
      {"ascii", "GET / HTTP/1.1", "GET / HTTP/1.1"},
      {"valid multi-byte", "\xE2\x82\xB9 \xF0\x9F\x93\xA1", "\xE2\x82\xB9 \xF0\x9F\x93\xA1"},
      {"lone continuation", "a\x80z", "a" + replacements(1) + "z"},
      {"bytes that never start a sequence", "\xC0\xC1\xF5\xFF", replacements(4)},
      {"truncated three-byte sequence", "\xE2\x82z", replacements(1) + "z"},
      {"truncated at the end", "ab\xF0\x9F\x93", "ab" + replacements(1)},
      {"surrogate", "\xED\xA0\x80", replacements(3)},
      {"overlong", "\xE0\x80\xAF", replacements(3)},
      {"above U+10FFFF", "\xF4\x90\x80\x80", replacements(4)},
      {"nul byte kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(repair_utf8(c.bytes), c.text) << c.name;
}

TEST(RequestText, TakesMethodAndPathFromTheFirstLineSplitOnWhiteSpaceRuns) {
  struct Case {
    const char* request;
    const char* method;  // nullptr: no request line, closed without reply
    const char* path;
  };
  const Case cases[] = {
      {"GET /api/status HTTP/1.1\r\nHost: x\r\n\r\n", "GET", "/api/status"},
      {"GET\t/api/status\tHTTP/1.1\r\n", "GET", "/api/status"},
      {"  POST    /api/run   HTTP/1.1\r\n", "POST", "/api/run"},
      {"get /?x=1#frag", "get", "/?x=1#frag"},
      {"GET\xC2\xA0/nbsp\xE3\x80\x80tail", "GET", "/nbsp"},  // U+00A0, U+3000
      {"GET\r/cr-alone\r\n", "GET", "/cr-alone"},
      {"GET /only-first-line\nPOST /second\n", "GET", "/only-first-line"},
      {"GET\r\n/path-on-next-line\r\n", nullptr, nullptr},
      {"GET\r\n\r\n", nullptr, nullptr},
      {"\r\nGET / HTTP/1.1\r\n", nullptr, nullptr},
      {"", nullptr, nullptr},
      {" \t ", nullptr, nullptr},
      // One token: what follows the form feed is an em space, white space too.
      {"GET\f\xE2\x80\x83\r\n", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto line = parse_request_line(c.request);
    // The null expectations must not reach the comparisons below, hence the continue.
    if (c.method == nullptr) {
      EXPECT_FALSE(line.has_value()) << c.request;
      continue;
    }
    // ASSERT, because the optional is dereferenced next; a failure here also skips the remaining
    // cases.
    ASSERT_TRUE(line.has_value()) << c.request;
    EXPECT_EQ(line->method, c.method) << c.request;
    EXPECT_EQ(line->path, c.path) << c.request;
  }
}

}  // namespace
}  // namespace tessaly
