#pragma once

#include <asio/ip/tcp.hpp>
#include <cstddef>
#include <system_error>

namespace tessaly::platform {

// What the HUD's listener needs to behave the same on every system.

// Lets a restarted server bind its port at once, past the closed
// connections of the last one that still wait out TIME_WAIT, while no other
// socket may bind the address beside a live listener. Call between opening
// and binding. POSIX: SO_REUSEADDR, which still refuses a second listener
// on the same address and port. Windows: SO_EXCLUSIVEADDRUSE; its
// SO_REUSEADDR would let a second socket take a bound port.
std::error_code reuse_address_exclusively(asio::ip::tcp::acceptor& acceptor);

// Asks the system to hand over a new connection only once its first bytes
// have arrived (or about a second has passed), so that most connections can
// be answered as soon as they are accepted instead of waiting for their
// request. Where the system has no such option, does nothing. Only an
// optimisation: callers may ignore a failure.
std::error_code defer_accept_until_data(asio::ip::tcp::acceptor& acceptor);

// How many descriptors the process may hold (its soft limit), or 0 where
// the system sets no such limit on sockets.
std::size_t descriptor_limit();

// How many descriptors the process holds now (standard streams, the event
// loop's, the listener, ...), or 0 where the system does not tell.
std::size_t descriptors_in_use();

// An error from Asio's socket operations in a category that compares equal
// to the standard conditions (std::errc::address_in_use, ...): Asio's own
// category does not. The system's code and text are kept.
std::error_code classified_socket_error(const std::error_code& error);

}  // namespace tessaly::platform
