#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <asio/error.hpp>
#include <cerrno>

#include "ui/platform/connection_socket.h"

namespace tessaly::platform {

namespace {

std::error_code last_error() { return {errno, asio::error::get_system_category()}; }

// A call interrupted by a signal is simply made again.
template <typename Call>
auto retried(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

OwnedSocket& OwnedSocket::operator=(OwnedSocket&& other) noexcept {
  if (this != &other) {
    if (handle_ != asio::detail::invalid_socket) ::close(handle_);
    handle_ = other.release();
  }
  return *this;
}

OwnedSocket::~OwnedSocket() {
  if (handle_ != asio::detail::invalid_socket) ::close(handle_);
}

NativeSocket OwnedSocket::release() {
  const NativeSocket handle = handle_;
  handle_ = asio::detail::invalid_socket;
  return handle;
}

AcceptResult accept_pending(NativeSocket listener) {
  const int socket =
      retried([&] { return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); });
  if (socket < 0) return {OwnedSocket(), last_error()};
  return {OwnedSocket(socket), {}};
}

SocketResult receive_some(NativeSocket socket, std::span<char> into) {
  const ssize_t received = retried([&] { return ::recv(socket, into.data(), into.size(), 0); });
  if (received < 0) return {0, last_error()};
  if (received == 0 && !into.empty()) return {0, asio::error::eof};
  return {static_cast<std::size_t>(received), {}};
}

SocketResult send_some(NativeSocket socket, std::string_view head, std::string_view body) {
  iovec parts[2] = {{const_cast<char*>(head.data()), head.size()},
                    {const_cast<char*>(body.data()), body.size()}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = body.empty() ? 1 : 2;
  const ssize_t sent = retried([&] { return ::sendmsg(socket, &message, MSG_NOSIGNAL); });
  if (sent < 0) return {0, last_error()};
  return {static_cast<std::size_t>(sent), {}};
}

}  // namespace tessaly::platform
