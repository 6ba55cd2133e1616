#include "ui/hud_server.h"

#include <utility>

namespace tessaly {

HudServer::HudServer(EngineHandle engine, std::uint16_t port)
    : engine_(std::move(engine)), port_(port) {}

Status HudServer::start(asio::io_context& /*io*/) {
  return Error{"the Web HUD is not built yet", {}};
}

}  // namespace tessaly
