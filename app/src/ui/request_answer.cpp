#include "ui/request_answer.h"

#include "ui/request_text.h"
#include "ui/router.h"

namespace tessaly {

std::optional<HudReply> answer_request(Engine& engine, std::string_view received) {
  const std::string text = decode_request_text(received);
  const auto line = parse_request_line(text);
  if (!line) return std::nullopt;
  return route_request(engine, line->method, line->path, text);
}

std::string reply_bytes(const HudReply& reply) {
  const ReplyParts parts = reply_parts(reply);
  return parts.head + std::string(parts.body);
}

}  // namespace tessaly
