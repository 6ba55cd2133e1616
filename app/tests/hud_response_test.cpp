/*
 * Checks the exact bytes of HTTP replies: the head that response_head() builds from a HudResponse,
 * the fixed preflight reply, and the JSON bodies made by json_response() and error_response().
 * Whole texts are compared, so a changed header, order or space fails.
 */
#include "ui/hud_response.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaly {
namespace {

TEST(HudResponse, FramesStatusHeadersAndBodyWithItsByteLength) {
  // The three-byte character makes the length 11 while the text has only 9 characters; a count of
  // characters would cut the body short.
  const HudResponse response{HttpStatus::NotFound, kJsonContentType,
                             std::string("{\"k\":\"\xE2\x82\xB9\"}")};
  EXPECT_EQ(response_head(response) + std::string(response.body.text()),
            "HTTP/1.1 404 Not Found\r\n"
            "Content-Type: application/json\r\n"
            "Content-Length: 11\r\n"
            "Access-Control-Allow-Origin: *\r\n"
            "Connection: close\r\n"
            "\r\n"
            "{\"k\":\"\xE2\x82\xB9\"}");
}

TEST(HudResponse, WritesThePreflightReplyAsItsFixedBytes) {
  const ReplyParts parts = reply_parts(PreflightReply{});
  // The reply has no body, and its head carries no Content-Length.
  EXPECT_EQ(parts.body, "");
  const std::string& bytes = parts.head;
  EXPECT_EQ(bytes.size(), 153u);
  EXPECT_EQ(bytes,
            "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n"
            "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
            "Access-Control-Allow-Headers: Content-Type\r\n\r\n");
}

TEST(HudResponse, WritesJsonCompactlyWithSortedKeysAndNeverThrowsOnBadText) {
  nlohmann::json value = {{"zeta", 1}, {"alpha", {{"b", nullptr}, {"a", 1.5}}}};
  // JSON has no NaN, so null is written.
  value["nan"] = std::nan("");
  // With its default settings nlohmann's dump() throws on this byte; here it must become U+FFFD.
  value["bad"] = std::string("\xFF");
  const HudResponse response = json_response(HttpStatus::Ok, value);
  EXPECT_EQ(response.body,
            "{\"alpha\":{\"a\":1.5,\"b\":null},\"bad\":\"\xEF\xBF\xBD\",\"nan\":null,\"zeta\":1}");
  EXPECT_EQ(error_response(HttpStatus::InternalServerError, "boom").body, "{\"error\":\"boom\"}");
  EXPECT_EQ(status_line(HttpStatus::InternalServerError), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(status_line(HttpStatus::Forbidden), "HTTP/1.1 403 Forbidden");
}

}  // namespace
}  // namespace tessaly
