#pragma once

#include <asio/ip/tcp.hpp>
#include <system_error>

namespace tessaly::platform {

// What the HUD's listener needs to behave the same on every system.

// Keeps other sockets from binding the listener's address while it is open.
// Call between opening and binding. Linux binds exclusively unless asked
// otherwise; Windows lets a second socket with SO_REUSEADDR take a bound
// port unless the first one claims it with SO_EXCLUSIVEADDRUSE.
std::error_code claim_address_exclusively(asio::ip::tcp::acceptor& acceptor);

// Asks the system to hand over a new connection only once its first bytes
// have arrived (or about a second has passed), so that most connections can
// be answered as soon as they are accepted instead of waiting for their
// request. Where the system has no such option, does nothing. Only an
// optimisation: callers may ignore a failure.
std::error_code defer_accept_until_data(asio::ip::tcp::acceptor& acceptor);

// An error from Asio's socket operations in a category that compares equal
// to the standard conditions (std::errc::address_in_use, ...): Asio's own
// category does not. The system's code and text are kept.
std::error_code classified_socket_error(const std::error_code& error);

}  // namespace tessaly::platform
