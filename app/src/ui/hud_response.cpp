#include "ui/hud_response.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace tessaly {

namespace {

struct StatusLine {
  HttpStatus status;
  std::string_view line;
};

constexpr StatusLine kStatusLines[] = {
    {HttpStatus::Ok, "HTTP/1.1 200 OK"},
    {HttpStatus::Forbidden, "HTTP/1.1 403 Forbidden"},
    {HttpStatus::NotFound, "HTTP/1.1 404 Not Found"},
    {HttpStatus::InternalServerError, "HTTP/1.1 500 Internal Server Error"},
};

static_assert(kPreflightReply.size() == 153);

}  // namespace

std::string_view status_line(HttpStatus status) {
  for (const auto& entry : kStatusLines) {
    if (entry.status == status) return entry.line;
  }
  return kStatusLines[std::size(kStatusLines) - 1].line;
}

HudResponse json_response(HttpStatus status, const nlohmann::json& value) {
  return HudResponse{status, kJsonContentType,
                     value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

HudResponse error_response(HttpStatus status, std::string_view message) {
  return json_response(status, nlohmann::json{{"error", message}});
}

std::string frame_response(const HudResponse& response) {
  std::string bytes = fmt::format(
      "{}\r\nContent-Type: {}\r\nContent-Length: {}\r\nAccess-Control-Allow-Origin: *\r\n"
      "Connection: close\r\n\r\n",
      status_line(response.status), response.content_type, response.body.size());
  bytes += response.body;
  return bytes;
}

std::string reply_bytes(const HudReply& reply) {
  if (const auto* response = std::get_if<HudResponse>(&reply)) return frame_response(*response);
  return std::string(kPreflightReply);
}

}  // namespace tessaly
