#pragma once

// Private to the HUD server: included only by sources that use Asio anyway.

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "engine/engine.h"

namespace tessaly {

// Serves one accepted connection: reads one request (until it is whole, the
// 65,536-byte buffer is full, the peer half-closes, or 10 s have passed since
// accept), routes it, writes the reply and closes. Owns its socket, buffer
// and engine handle. Run it on the socket's own strand. Never throws: a
// fault ends this connection only and nothing is reported.
asio::awaitable<void> handle_connection(asio::ip::tcp::socket socket, EngineHandle engine);

}  // namespace tessaly
