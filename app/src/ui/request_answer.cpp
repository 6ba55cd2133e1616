#include "ui/request_answer.h"

#include "ui/hud_response.h"
#include "ui/request_text.h"
#include "ui/router.h"

namespace tessaly {

std::optional<std::string> answer_request(Engine& engine, std::string_view received) {
  const std::string text = decode_request_text(received);
  const auto line = parse_request_line(text);
  if (!line) return std::nullopt;
  return reply_bytes(route_request(engine, line->method, line->path, text));
}

}  // namespace tessaly
