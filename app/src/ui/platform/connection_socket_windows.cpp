#include <algorithm>
#include <asio/error.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <limits>
#include <utility>

#include "ui/platform/connection_socket.h"

namespace tessaly::platform {

namespace {

// Call directly after the failed call, before another Winsock call can replace the thread's last
// error.
std::error_code last_error() { return {::WSAGetLastError(), asio::error::get_system_category()}; }

// Winsock counts in ULONG and int; a larger part is sent in several calls.
ULONG clamped(std::size_t size) {
  return static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
}

}  // namespace

void close_socket(NativeSocket socket) { ::closesocket(socket); }

// Connections come only from asio's accept, which waits.
AcceptedConnection accept_ready(NativeSocket /*listener*/) {
  return AcceptedConnection{OwnedSocket(), asio::error::would_block};
}

asio::awaitable<AcceptedConnection> accept_next(asio::ip::tcp::acceptor& listener,
                                                asio::io_context& io) {
  auto [error, socket] = co_await listener.async_accept(
      asio::make_strand(io), asio::experimental::as_tuple(asio::use_awaitable));
  if (error) co_return AcceptedConnection{OwnedSocket(), error};
  std::error_code mode_error;
  socket.non_blocking(true, mode_error);
  // A socket that cannot serve without blocking is dropped like a
  // connection that failed while queued.
  if (mode_error) co_return AcceptedConnection{OwnedSocket(), asio::error::connection_aborted};
  co_return AcceptedConnection{std::move(socket), {}};
}

SocketResult receive_some(NativeSocket socket, std::span<char> into) {
  // The clamp keeps the cast to int from overflowing for a span above 2,147,483,647 bytes.
  const int received = ::recv(socket, into.data(), static_cast<int>(clamped(into.size())), 0);
  if (received == SOCKET_ERROR) return {0, last_error()};
  if (received == 0 && !into.empty()) return {0, asio::error::eof};
  return {static_cast<std::size_t>(received), {}};
}

SocketResult send_some(NativeSocket socket, std::span<const std::string_view> slices) {
  WSABUF parts[kMostSlicesPerSend];
  std::size_t count = 0;
  while (count < std::min(slices.size(), kMostSlicesPerSend)) {
    const std::string_view slice = slices[count];
    parts[count++] = {clamped(slice.size()), const_cast<char*>(slice.data())};
    // Nothing may follow a slice sent only in part.
    if (clamped(slice.size()) != slice.size()) break;
  }
  DWORD sent = 0;
  if (::WSASend(socket, parts, static_cast<DWORD>(count), &sent, 0, nullptr, nullptr) ==
      SOCKET_ERROR) {
    return {0, last_error()};
  }
  return {static_cast<std::size_t>(sent), {}};
}

// Winsock does not say what is still queued; every reply is taken to be.
bool reply_may_be_queued(NativeSocket /*socket*/) { return true; }

}  // namespace tessaly::platform
