#if defined(__linux__)
#include <linux/sockios.h>
#endif
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <asio/error.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>
#include <chrono>
#include <utility>

#include "ui/platform/connection_socket.h"

namespace tessaly::platform {

namespace {

std::error_code last_error() { return {errno, asio::error::get_system_category()}; }

// The longest a connection that arrived unseen waits to be accepted.
constexpr std::chrono::milliseconds kAcceptRecheck{100};

// A call interrupted by a signal is simply made again.
template <typename Call>
auto retried(Call call) {
  for (;;) {
    const auto result = call();
    // errno means something only after a failure, so the result is tested first.
    if (result >= 0 || errno != EINTR) return result;
  }
}

struct AcceptResult {
  OwnedSocket socket;
  std::error_code error;
};

// One pending connection, non-blocking, without waiting.
AcceptResult accept_pending(NativeSocket listener) {
  const int socket =
      retried([&] { return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); });
  if (socket < 0) return {OwnedSocket(), last_error()};
  return {OwnedSocket(socket), {}};
}

}  // namespace

void close_socket(NativeSocket socket) { ::close(socket); }

AcceptedConnection accept_ready(NativeSocket listener) {
  AcceptResult accepted = accept_pending(listener);
  return AcceptedConnection{std::move(accepted.socket), accepted.error};
}

asio::awaitable<AcceptedConnection> accept_next(asio::ip::tcp::acceptor& listener,
                                                asio::io_context& io) {
  asio::steady_timer recheck(io);
  for (;;) {
    // Asio watches the listener edge-triggered and a wait takes no look of
    // its own first, so a connection that came between the caller's last
    // accept and this wait would be seen only with the next one. The wait
    // therefore never lasts longer than kAcceptRecheck before accepting is
    // tried again.
    recheck.expires_after(kAcceptRecheck);
    const auto [order, wait_error, timer_error] =
        co_await asio::experimental::make_parallel_group(
            listener.async_wait(asio::ip::tcp::acceptor::wait_read, asio::experimental::deferred),
            recheck.async_wait(asio::experimental::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    if (order[0] == 0 && wait_error) co_return AcceptedConnection{OwnedSocket(), wait_error};
    // A task may have taken the connection first.
    AcceptResult accepted = accept_pending(listener.native_handle());
    if (accepted.error != asio::error::would_block) {
      co_return AcceptedConnection{std::move(accepted.socket), accepted.error};
    }
  }
}

SocketResult receive_some(NativeSocket socket, std::span<char> into) {
  const ssize_t received = retried([&] { return ::recv(socket, into.data(), into.size(), 0); });
  if (received < 0) return {0, last_error()};
  // Zero bytes mean a closed peer only if there was room to receive; an empty span also gives 0
  // and is no error.
  if (received == 0 && !into.empty()) return {0, asio::error::eof};
  return {static_cast<std::size_t>(received), {}};
}

SocketResult send_some(NativeSocket socket, std::span<const std::string_view> slices) {
  iovec parts[kMostSlicesPerSend];
  const std::size_t count = std::min(slices.size(), kMostSlicesPerSend);
  for (std::size_t i = 0; i < count; ++i) {
    parts[i] = {const_cast<char*>(slices[i].data()), slices[i].size()};
  }
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = count;
  const ssize_t sent = retried([&] { return ::sendmsg(socket, &message, MSG_NOSIGNAL); });
  if (sent < 0) return {0, last_error()};
  return {static_cast<std::size_t>(sent), {}};
}

bool reply_may_be_queued(NativeSocket socket) {
#if defined(SIOCOUTQ)
  // Bytes sent that the peer has not acknowledged yet.
  int queued = 0;
  if (::ioctl(socket, SIOCOUTQ, &queued) == 0) return queued > 0;
#else
  (void)socket;
#endif
  return true;
}

}  // namespace tessaly::platform
