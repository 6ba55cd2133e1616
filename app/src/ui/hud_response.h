#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "text/piece_text.h"

namespace tessaly {

// The replies of the Web HUD: a framed response, or the fixed CORS
// preflight reply. Plain values.

enum class HttpStatus {
  Ok,
  BadRequest,
  Forbidden,
  NotFound,
  ContentTooLarge,
  InternalServerError,
};

// "HTTP/1.1 200 OK", "HTTP/1.1 403 Forbidden", ...
std::string_view status_line(HttpStatus status);

inline constexpr std::string_view kJsonContentType = "application/json";
inline constexpr std::string_view kHtmlContentType = "text/html; charset=utf-8";

// A reply's body (UTF-8): text of its own, or text a store keeps and hands
// to every reader (one text, or pieces of several), written out without a
// copy. Holding one keeps the shared texts alive.
class ReplyBody {
 public:
  ReplyBody() = default;
  ReplyBody(std::string text) : own_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
  explicit ReplyBody(std::shared_ptr<const std::string> kept) : kept_(std::move(kept)) {}
  explicit ReplyBody(std::shared_ptr<const PieceText> pieces) : pieces_(std::move(pieces)) {}

  std::size_t size() const;
  // The body is these pieces back to back; none is empty.
  std::size_t piece_count() const;
  std::string_view piece(std::size_t index) const;
  // The pieces joined: for tests and cold paths.
  std::string text() const;
  bool operator==(std::string_view other) const { return text() == other; }

  // What holding the body keeps alive: its own bytes, and the shared texts
  // it holds, each passed to `visit` as a
  // const std::shared_ptr<const std::string>&.
  std::size_t own_bytes() const { return own_.size(); }
  template <typename Visit>
  void for_each_kept(Visit&& visit) const {
    if (kept_) visit(kept_);
    if (pieces_) {
      for (const auto& kept : pieces_->kept()) visit(kept);
    }
  }

 private:
  std::string_view single() const { return kept_ ? std::string_view(*kept_) : own_; }

  std::string own_;
  std::shared_ptr<const std::string> kept_;
  std::shared_ptr<const PieceText> pieces_;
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

// A reply's bytes in two parts: the head of a response (or the whole
// preflight reply) and the body joined. For tests and fuzzing; connections
// write a reply piece by piece through OutgoingReply.
struct ReplyParts {
  std::string head;
  std::string body;
};
ReplyParts reply_parts(const HudReply& reply);

}  // namespace tessaly
