#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tessaly {

// The replies of the Web HUD: a framed response, or the fixed CORS
// preflight reply. Plain values.

enum class HttpStatus { Ok, Forbidden, NotFound, InternalServerError };

// "HTTP/1.1 200 OK", "HTTP/1.1 403 Forbidden", ...
std::string_view status_line(HttpStatus status);

inline constexpr std::string_view kJsonContentType = "application/json";
inline constexpr std::string_view kHtmlContentType = "text/html; charset=utf-8";

// A reply's body (UTF-8): text of its own, or text a store keeps and hands
// to every reader, written out without a copy.
class ReplyBody {
 public:
  ReplyBody() = default;
  ReplyBody(std::string text) : own_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
  explicit ReplyBody(std::shared_ptr<const std::string> shared) : shared_(std::move(shared)) {}

  std::string_view text() const { return shared_ ? std::string_view(*shared_) : own_; }
  std::size_t size() const { return text().size(); }
  bool operator==(std::string_view other) const { return text() == other; }

 private:
  std::string own_;
  std::shared_ptr<const std::string> shared_;
};

struct HudResponse {
  HttpStatus status = HttpStatus::Ok;
  std::string_view content_type = kJsonContentType;
  ReplyBody body;
};

// The reply to every OPTIONS request: these 153 bytes and nothing else.
struct PreflightReply {};
inline constexpr std::string_view kPreflightReply =
    "HTTP/1.1 204 No Content\r\n"
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type\r\n"
    "\r\n";

using HudReply = std::variant<HudResponse, PreflightReply>;

// A JSON reply: `value` written compactly (objects keep their sorted keys).
// Text that is not valid UTF-8 is written with U+FFFD, so this never throws
// on content.
HudResponse json_response(HttpStatus status, const nlohmann::json& value);

// A JSON reply whose body is already written.
HudResponse json_text_response(HttpStatus status, ReplyBody body);

// {"error": message} with the given status.
HudResponse error_response(HttpStatus status, std::string_view message);

// The status line, Content-Type, Content-Length,
// "Access-Control-Allow-Origin: *" and "Connection: close" lines, each
// ending in "\r\n", and an empty line: everything before the body.
std::string response_head(const HudResponse& response);

// The bytes written for a reply, in two parts sent back to back so that a
// large body is not copied: the head of a response (or the whole preflight
// reply) and the body, which views into `reply` and must not outlive it.
struct ReplyParts {
  std::string head;
  std::string_view body;
};
ReplyParts reply_parts(const HudReply& reply);

}  // namespace tessaly
