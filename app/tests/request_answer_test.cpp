/*
 * Runs raw request bytes through answer_request on one shared engine and compares the serialized
 * reply, or the lack of one, with the exact bytes expected.
 */
#include "ui/request_answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/engine.h"
#include "ui/hud_response.h"

namespace tessaly {
namespace {

// The length of 30 counts the JSON body: 9 bytes up to the colon, 20 for the quoted message and 1
// for the closing brace. Changing the message means changing the length.
constexpr const char* kNotFoundReply =
    "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 30\r\n"
    "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n"
    R"({"error":"Endpoint not found"})";

TEST(RequestAnswer, AnswersReceivedBytesAsAConnectionWritesThem) {
  struct Case {
    const char* name;
    std::string received;
    std::optional<std::string> reply;  // nullopt: closed without a reply
  };
  const Case cases[] = {
      {"one token", "GET\r\n\r\n", std::nullopt},
      {"nothing but white space", " \t\r\n", std::nullopt},
      {"preflight", "OPTIONS * HTTP/1.1\r\n\r\n", std::string(kPreflightReply)},
      {"unknown path", "GET /api/nope HTTP/1.1\r\n\r\n", kNotFoundReply},
      // Decoded first: the path holds U+FFFD, not the raw byte.
      {"path not UTF-8", "GET /api/status\xFF HTTP/1.1\r\n\r\n", kNotFoundReply},
  };
  const EngineHandle engine = assemble_engine();
  for (const Case& c : cases) {
    const auto reply = answer_request(*engine, c.received);
    // Compared as optionals, so a reply of zero bytes would not pass for a missing one.
    EXPECT_EQ(reply ? std::optional(reply_bytes(*reply)) : std::nullopt, c.reply) << c.name;
  }
}

}  // namespace
}  // namespace tessaly
