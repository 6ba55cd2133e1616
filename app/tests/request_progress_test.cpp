#include "ui/request_progress.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(RequestProgress, WaitsForTheHeaderBlockAndAnyContentLengthBody) {
  struct Case {
    const char* received;
    bool headers_complete;
    bool complete;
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
      // Without a usable length the headers alone make the request.
      {"POST /api/run HTTP/1.1\r\nContent-Length: x\r\n\r\n", true, true, false},
      {"POST /api/run HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", true, true, false},
  };
  for (const Case& c : cases) {
    const RequestProgress progress = request_progress(c.received);
    EXPECT_EQ(progress.headers_complete, c.headers_complete) << c.received;
    EXPECT_EQ(progress.complete, c.complete) << c.received;
    EXPECT_EQ(progress.awaits_continue, c.awaits_continue) << c.received;
  }
}

}  // namespace
}  // namespace tessaly
