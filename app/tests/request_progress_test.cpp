#include "ui/request_progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/request_buffer.h"

namespace tessaly {
namespace {

// A connection's buffer with `bytes` received into it.
struct Received {
  explicit Received(std::string_view bytes) : buffer(kRequestBufferSize, '\0'), size(bytes.size()) {
    buffer.replace(0, bytes.size(), bytes);
  }
  std::string buffer;
  std::size_t size;
};

TEST(RequestProgress, WaitsForTheHeaderBlockAndAnyBody) {
  struct Case {
    const char* received;
    bool headers_complete;
    bool complete;
    bool awaits_continue;
    std::optional<RequestFault> fault = std::nullopt;
  };
  constexpr auto kTooLarge = RequestFault::TooLarge;
  constexpr auto kMalformed = RequestFault::Malformed;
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
      // A body that cannot fit with its head is refused at once, and with
      // "Expect: 100-continue" no interim reply is asked for.
      {"POST /api/run HTTP/1.1\r\nContent-Length: 100000\r\n\r\n{}", true, false, false, kTooLarge},
      {"POST /api/run HTTP/1.1\r\nContent-Length: 65500\r\nExpect: 100-continue\r\n\r\n", true,
       false, false, kTooLarge},
      {"POST /api/run HTTP/1.1\r\nContent-Length: 65000\r\nExpect: 100-continue\r\n\r\n", true,
       false, true},
      // Chunked framing wins over Content-Length; other codings are refused.
      {"POST /api/run HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\n2\r\n{}",
       true, false, false},
      {"POST /api/run HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", true,
       true, false},
      {"POST /api/run HTTP/1.1\r\ntransfer-encoding: CHUNKED\r\n\r\n0\r\n\r\n", true, true, false},
      {"POST /api/run HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", true, false, false, kMalformed},
      {"POST /api/run HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", true, false, false,
       kMalformed},
      {"POST /api/run HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", true, false, false,
       kMalformed},
      {"POST /api/run HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", true, false, false,
       kMalformed},
      {"POST /api/run HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10000\r\n", true, false, false,
       kTooLarge},
  };
  for (const Case& c : cases) {
    RequestTracker tracker;
    Received received(c.received);
    const RequestProgress progress = tracker.progress(received.buffer, received.size);
    EXPECT_EQ(progress.headers_complete, c.headers_complete) << c.received;
    EXPECT_EQ(progress.complete, c.complete) << c.received;
    EXPECT_EQ(progress.awaits_continue, c.awaits_continue) << c.received;
    EXPECT_EQ(progress.fault, c.fault) << c.received;
    EXPECT_EQ(tracker.request(std::string_view(received.buffer).substr(0, progress.bytes_in_use))
                  .fault.has_value(),
              c.fault.has_value() || (!c.complete && std::string_view(c.received).find("chunked") !=
                                                         std::string_view::npos))
        << c.received << ": a chunked body that has not ended is refused too";
  }
}

// Bytes arriving one at a time, the blank line split across arrivals: the
// tracker must find what a single look at the whole request finds. A chunked
// body is taken apart as it comes, so only its data stays in the buffer.
TEST(RequestProgress, FollowsARequestArrivingByteByByte) {
  struct Case {
    std::string request;
    std::string body;
    bool bytes_follow;  // after the body, once the rest arrives at once
  };
  const Case cases[] = {
      {"POST /api/run HTTP/1.1\r\nContent-Length: 5\r\n\r\n{\"a\":1}\r\n\r\nnot read",
       "{\"a\":", true},
      {"POST /api/run HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3;x=y\r\n{\"a\r\n4\r\n\":1}\r\n0\r\nTrailer: t\r\n\r\n",
       "{\"a\":1}", false},
      {"POST /api/run HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n\r\n", "{}",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::size_t head_end = c.request.find("\r\n\r\n") + 4;
    RequestTracker tracker;
    std::string buffer(kRequestBufferSize, '\0');
    std::size_t in_use = 0;
    std::size_t sent = 0;
    RequestProgress progress = tracker.progress(buffer, in_use);
    while (!progress.complete && sent < c.request.size()) {
      buffer[in_use++] = c.request[sent++];
      progress = tracker.progress(buffer, in_use);
      in_use = progress.bytes_in_use;
      EXPECT_EQ(progress.headers_complete, sent >= head_end) << sent;
      EXPECT_FALSE(progress.fault) << sent;
    }
    ASSERT_TRUE(progress.complete);
    const std::string rest = c.request.substr(sent);
    buffer.replace(in_use, rest.size(), rest);
    progress = tracker.progress(buffer, in_use + rest.size());
    EXPECT_EQ(progress.bytes_follow, c.bytes_follow);
    const HudRequest whole =
        tracker.request(std::string_view(buffer).substr(0, progress.bytes_in_use));
    EXPECT_EQ(whole.head.method, "POST");
    EXPECT_FALSE(whole.fault);
    EXPECT_EQ(whole.body, c.body);
  }
}

}  // namespace
}  // namespace tessaly
