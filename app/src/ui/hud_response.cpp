/*
 * Builds the HUD's replies and the bytes that frame them. The JSON builders all end in
 * json_text_response, so an error is an ordinary response whose body is a small object.
 * response_head needs only the body's size, never its text, which lets a shared body stay where it
 * lies until it is sent.
 */
#include "ui/hud_response.h"

#include <charconv>
#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>

#include "text/json_text.h"

namespace tessaly {

namespace {

struct StatusLine {
  HttpStatus status;
  std::string_view line;
};

constexpr StatusLine kStatusLines[] = {
    {HttpStatus::Ok, "HTTP/1.1 200 OK"},
    {HttpStatus::BadRequest, "HTTP/1.1 400 Bad Request"},
    {HttpStatus::Forbidden, "HTTP/1.1 403 Forbidden"},
    {HttpStatus::NotFound, "HTTP/1.1 404 Not Found"},
    {HttpStatus::ContentTooLarge, "HTTP/1.1 413 Content Too Large"},
    {HttpStatus::InternalServerError, "HTTP/1.1 500 Internal Server Error"},
};

// The preflight reply bypasses response_head, so a change to its length has to be made here too or
// the build stops.
static_assert(kPreflightReply.size() == 153);

}  // namespace

std::string_view status_line(HttpStatus status) {
  for (const auto& entry : kStatusLines) {
    if (entry.status == status) return entry.line;
  }
  // A status without a row gets the last one, so the 500 entry must stay at the end of the table.
  return kStatusLines[std::size(kStatusLines) - 1].line;
}

HudResponse json_response(HttpStatus status, const nlohmann::json& value) {
  // The program's writer: the same bytes as nlohmann's compact dump, faster.
  std::string body;
  append_json(body, value);
  return json_text_response(status, std::move(body));
}

HudResponse json_text_response(HttpStatus status, ReplyBody body) {
  return HudResponse{status, kJsonContentType, std::move(body)};
}

HudResponse error_response(HttpStatus status, std::string_view message) {
  return json_response(status, nlohmann::json{{"error", message}});
}

std::string response_head(const HudResponse& response) {
  // A 64-bit size has at most 20 digits, so to_chars always has room and its error code needs no
  // check.
  char length[24];
  const auto length_end =
      std::to_chars(std::begin(length), std::end(length), response.body.size()).ptr;
  const std::string_view parts[] = {
      status_line(response.status),
      "\r\nContent-Type: ",
      response.content_type,
      "\r\nContent-Length: ",
      std::string_view(length, static_cast<std::size_t>(length_end - length)),
      "\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n",
  };
  // Summing the parts first lets the head be built in a single allocation.
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string head;
  head.reserve(size);
  for (std::string_view part : parts) head.append(part);
  return head;
}

std::size_t ReplyBody::size() const { return pieces_ ? pieces_->size() : single().size(); }

std::size_t ReplyBody::piece_count() const {
  if (pieces_) return pieces_->piece_count();
  // An empty text counts as no piece at all, which keeps the rule that no piece is empty; size()
  // is 0 then as well.
  return single().empty() ? 0 : 1;
}

std::string_view ReplyBody::piece(std::size_t index) const {
  return pieces_ ? pieces_->piece(index) : single();
}

std::string ReplyBody::text() const { return pieces_ ? pieces_->joined() : std::string(single()); }

ReplyParts reply_parts(const HudReply& reply) {
  if (const auto* response = std::get_if<HudResponse>(&reply)) {
    return {response_head(*response), response->body.text()};
  }
  return {std::string(kPreflightReply), {}};
}

}  // namespace tessaly
