#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstddef>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

namespace tessaly::platform {

// The few socket calls a HUD connection makes before it ever has to wait,
// on the system's own socket handle. A connection that is answered at once
// (most are: the request has arrived whole by the time it is accepted, and
// the reply fits the send buffer) never enters the event loop, which saves
// registering it there and taking it out again.

using NativeSocket = asio::ip::tcp::socket::native_handle_type;

// Errors compare equal to Asio's: asio::error::would_block when the call
// would have to wait, asio::error::eof when the peer has closed its side.
struct SocketResult {
  std::size_t bytes = 0;
  std::error_code error;
};

// Closes a socket handle; nothing can be done about an error then.
void close_socket(NativeSocket socket);

// An accepted connection's handle, closed when this is destroyed unless it
// was released first. Move-only.
class OwnedSocket {
 public:
  OwnedSocket() = default;
  explicit OwnedSocket(NativeSocket handle) : handle_(handle) {}
  OwnedSocket(OwnedSocket&& other) noexcept : handle_(other.release()) {}
  OwnedSocket& operator=(OwnedSocket&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.release();
    }
    return *this;
  }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  ~OwnedSocket() { close(); }

  NativeSocket get() const { return handle_; }
  NativeSocket release() { return std::exchange(handle_, asio::detail::invalid_socket); }

 private:
  void close() {
    if (handle_ != asio::detail::invalid_socket) close_socket(handle_);
  }

  NativeSocket handle_ = asio::detail::invalid_socket;
};

// An accepted connection. On POSIX systems, its bare handle: the connection
// enters the event loop only if it ever has to wait. On Windows, a socket
// already in the event loop, on a strand of its own: connections there come
// from Asio's own accept, because its readiness wait cannot watch a
// listening socket (it waits with a zero-byte receive). Either way the
// socket is in non-blocking mode.
using AcceptedStream = std::variant<OwnedSocket, asio::ip::tcp::socket>;

struct AcceptedConnection {
  AcceptedStream stream;  // holds no socket on an error
  std::error_code error;
};

// A connection waiting in the queue of `listener` (open, bound, listening
// and in non-blocking mode), taken without waiting and from any thread:
// asio::error::would_block when there is none, and always where connections
// come only from a wait (Windows).
AcceptedConnection accept_ready(NativeSocket listener);

// The next connection to arrive at `listener`, waiting on `io` until one
// does; for when accept_ready has found none. Errors are the accept's own;
// would-block is never one of them.
asio::awaitable<AcceptedConnection> accept_next(asio::ip::tcp::acceptor& listener,
                                                asio::io_context& io);

// One receive into `into`, without waiting.
SocketResult receive_some(NativeSocket socket, std::span<char> into);

// The most slices one send takes; a reply of more goes out in several.
inline constexpr std::size_t kMostSlicesPerSend = 64;

// One send of `slices` back to back (at most kMostSlicesPerSend of them),
// without waiting and without a SIGPIPE on a closed peer; `bytes` counts
// from the start of the first.
SocketResult send_some(NativeSocket socket, std::span<const std::string_view> slices);

// False when every byte sent on `socket` has reached the peer, which
// acknowledged it; true when some may still be queued, or when the system
// cannot tell. Closing a socket that holds unread bytes makes the system
// reset the connection, and a reset drops whatever is still queued.
bool reply_may_be_queued(NativeSocket socket);

}  // namespace tessaly::platform
