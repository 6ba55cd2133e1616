#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/result.h"

namespace asio {
class io_context;
}

namespace tessaly {

// The Web HUD: a loopback-only HTTP/1.1 server answering one request per
// connection. Not copyable; one per `ui` or `daemon` command.
class HudServer {
 public:
  HudServer(EngineHandle engine, std::uint16_t port);
  HudServer(const HudServer&) = delete;
  HudServer& operator=(const HudServer&) = delete;

  // Binds 127.0.0.1:<port>, prints the three start lines, then serves
  // connections on `io`'s worker threads. Blocks the caller; returns only
  // an error (binding or accepting failed). Nothing is printed on a bind
  // failure.
  Status start(asio::io_context& io);

 private:
  EngineHandle engine_;
  std::uint16_t port_;
};

}  // namespace tessaly
