#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/engine.h"
#include "engine/result.h"

namespace asio {
class io_context;
}

namespace tessaly {

// The Web HUD: a loopback-only HTTP/1.1 server answering one request per
// connection. It prints nothing; the command that runs it says where it
// listens. Not copyable; one per `ui` or `daemon` command, used from the
// thread that made it.
class HudServer {
 public:
  // Connections are served on `io`'s `workers` worker threads.
  HudServer(EngineHandle engine, asio::io_context& io, std::size_t workers = 1);
  ~HudServer();
  HudServer(const HudServer&) = delete;
  HudServer& operator=(const HudServer&) = delete;

  // Listens on 127.0.0.1:<port>; port 0 lets the system choose one. A
  // server restarted at once may bind past the connections of the last one
  // still waiting out their close, but never beside a live listener. On
  // failure the system's error, with nothing printed.
  Status bind(std::uint16_t port);

  // The port actually bound (the system's choice when 0 was asked for).
  // Only after a successful bind.
  std::uint16_t port() const;

  // Serves connections until accepting fails for good; blocks the caller
  // and returns only that error. Only after a successful bind.
  Status serve();

 private:
  struct Listener;
  EngineHandle engine_;
  asio::io_context& io_;
  std::size_t workers_;
  std::unique_ptr<Listener> listener_;
};

}  // namespace tessaly
