#pragma once

// Private to the HUD server: included only by sources that use Asio anyway.

#include <asio/io_context.hpp>

#include "engine/engine.h"
#include "ui/platform/connection_socket.h"
#include "ui/waiting_connections.h"

namespace tessaly {

// Serves one accepted connection as its own task: reads one request (until
// it is whole, the 65,536-byte buffer is full, the peer half-closes, or 10 s
// have passed since accept), routes it, writes the reply and closes.
//
// Whatever can be done without waiting is done at once, on the calling
// thread, with plain non-blocking calls; a connection that has to wait for
// its peer takes a place among `waiting` (which may close the longest
// waiting one, or later this one, to make room) and carries on as a
// coroutine on a strand of its own (from `io`). Owns its socket, buffer and
// engine handle. Never throws: a fault ends this connection only and
// nothing is reported.
void handle_connection(platform::AcceptedStream stream, EngineHandle engine, asio::io_context& io,
                       WaitingConnections& waiting);

}  // namespace tessaly
