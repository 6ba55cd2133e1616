/*
 * Decides what one request is answered with, and flattens a reply to bytes. The text overload
 * parses first and then takes the same path as an already parsed request.
 */
#include "ui/request_answer.h"

#include "ui/hud_request.h"
#include "ui/router.h"

namespace tessaly {

namespace {

HudReply refusal(RequestFault fault) {
  switch (fault) {
    case RequestFault::TooLarge:
      return error_response(HttpStatus::ContentTooLarge, "Request too large");
    case RequestFault::Malformed:
      // Leaves the switch for the 400 below.
      break;
  }
  return error_response(HttpStatus::BadRequest, "Bad request");
}

}  // namespace

std::optional<HudReply> answer_request(Engine& engine, const HudRequest& request) {
  if (!request.head.has_request_line()) return std::nullopt;
  // Tested after the request line, so a faulty request without one still gets no reply.
  if (request.fault) return refusal(*request.fault);
  return route_request(engine, request);
}

std::optional<HudReply> answer_request(Engine& engine, std::string_view received) {
  return answer_request(engine, parse_request(received));
}

std::string reply_bytes(const HudReply& reply) {
  const ReplyParts parts = reply_parts(reply);
  std::string bytes;
  bytes.reserve(parts.head.size() + parts.body.size());
  bytes += parts.head;
  bytes += parts.body;
  return bytes;
}

}  // namespace tessaly
