/*
 * Checks how RequestTracker judges a request that is still arriving: whether its headers are in,
 * whether it is complete, and whether the client waits for a go-ahead before sending the body. The
 * first test shows each state to a new tracker at once, and the second feeds one tracker growing
 * prefixes of a single request.
 */
#include "ui/request_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

TEST(RequestProgress, WaitsForTheHeaderBlockAndAnyContentLengthBody) {
  struct Case {
    const char* received;
    bool headers_complete;
    bool complete;
    // Expected true only while the headers are in, the announced body is not, and the client sent
    // Expect: 100-continue.
    bool awaits_continue;
  };
  const Case cases[] = {
      {"", false, false, false},
      {"GET / HTTP/1.1\r\nHost: x\r\n", false, false, false},
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true, true, false},
      {"POST /api/run HTTP/1.1\r\nContent-Length: 4\r\n\r\n", true, false, false},
      {"POST /api/run HTTP/1.1\r\nContent-Length: 4\r\n\r\n{}", true, false, false},
      {"POST /api/run HTTP/1.1\r\nContent-Length: 4\r\n\r\n{  }", true, true, false},
      {"POST /api/run HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n", true, false,
       true},
      {"POST /api/run HTTP/1.1\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n{}", true, true,
       false},
      // Content-Length counts bytes, also those that are not UTF-8.
      {"POST /api/run HTTP/1.1\r\nContent-Length: 3\r\n\r\n\xFF\xFF", true, false, false},
      {"POST /api/run HTTP/1.1\r\nContent-Length: 3\r\n\r\n\xFF\xFF\xFF", true, true, false},
      // Without a usable length the headers alone make the request.
      {"POST /api/run HTTP/1.1\r\nContent-Length: x\r\n\r\n", true, true, false},
      {"POST /api/run HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", true, true, false},
  };
  for (const Case& c : cases) {
    // A tracker follows one request across calls, so each case needs its own.
    RequestTracker tracker;
    const RequestProgress progress = tracker.progress(c.received);
    EXPECT_EQ(progress.headers_complete, c.headers_complete) << c.received;
    EXPECT_EQ(progress.complete, c.complete) << c.received;
    EXPECT_EQ(progress.awaits_continue, c.awaits_continue) << c.received;
  }
}

// Bytes arriving one at a time, the blank line split across arrivals: the
// tracker must find what a single look at the whole request finds.
TEST(RequestProgress, FollowsARequestArrivingByteByByte) {
  // The body is longer than the announced 5 bytes and has a blank line of its own, which must not
  // be taken for the end of the headers.
  const std::string request =
      "POST /api/run HTTP/1.1\r\nContent-Length: 5\r\n\r\n{\"a\":1}\r\n\r\nnot read";
  // The headers take 45 bytes with their blank line, so they are complete from length 45 and the
  // request from length 50.
  const std::size_t head_end = request.find("\r\n\r\n") + 4;
  RequestTracker tracker;
  for (std::size_t length = 0; length <= request.size(); ++length) {
    const RequestProgress progress = tracker.progress(std::string_view(request).substr(0, length));
    EXPECT_EQ(progress.headers_complete, length >= head_end) << length;
    EXPECT_EQ(progress.complete, length >= head_end + 5) << length;
  }
  const HudRequest whole = tracker.request(request);
  EXPECT_EQ(whole.head.method, "POST");
  // Cut at the announced length: 5 of the bytes that follow the headers, the rest ignored.
  EXPECT_EQ(whole.body, "{\"a\":");
}

}  // namespace
}  // namespace tessaly
