#include <asio/error.hpp>
#include <algorithm>
#include <limits>

#include "ui/platform/connection_socket.h"

namespace tessaly::platform {

namespace {

std::error_code last_error() { return {::WSAGetLastError(), asio::error::get_system_category()}; }

// Winsock counts in ULONG and int; a larger part is sent in several calls.
ULONG clamped(std::size_t size) {
  return static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
}

}  // namespace

OwnedSocket& OwnedSocket::operator=(OwnedSocket&& other) noexcept {
  if (this != &other) {
    if (handle_ != asio::detail::invalid_socket) ::closesocket(handle_);
    handle_ = other.release();
  }
  return *this;
}

OwnedSocket::~OwnedSocket() {
  if (handle_ != asio::detail::invalid_socket) ::closesocket(handle_);
}

NativeSocket OwnedSocket::release() {
  const NativeSocket handle = handle_;
  handle_ = asio::detail::invalid_socket;
  return handle;
}

AcceptResult accept_pending(NativeSocket listener) {
  const SOCKET socket = ::accept(listener, nullptr, nullptr);
  if (socket == INVALID_SOCKET) return {OwnedSocket(), last_error()};
  OwnedSocket owned(socket);
  u_long non_blocking = 1;
  if (::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) return {OwnedSocket(), last_error()};
  return {std::move(owned), {}};
}

SocketResult receive_some(NativeSocket socket, std::span<char> into) {
  const int received = ::recv(socket, into.data(), static_cast<int>(clamped(into.size())), 0);
  if (received == SOCKET_ERROR) return {0, last_error()};
  if (received == 0 && !into.empty()) return {0, asio::error::eof};
  return {static_cast<std::size_t>(received), {}};
}

SocketResult send_some(NativeSocket socket, std::string_view head, std::string_view body) {
  WSABUF parts[2] = {{clamped(head.size()), const_cast<char*>(head.data())},
                     {clamped(body.size()), const_cast<char*>(body.data())}};
  DWORD sent = 0;
  if (::WSASend(socket, parts, body.empty() ? 1 : 2, &sent, 0, nullptr, nullptr) == SOCKET_ERROR) {
    return {0, last_error()};
  }
  return {static_cast<std::size_t>(sent), {}};
}

}  // namespace tessaly::platform
