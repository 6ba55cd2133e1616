#include "support/loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace tessaly::testing {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback_address(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

// Binding to port 0 makes the kernel pick an unused port, which getsockname reads back. The socket
// is closed before returning so that the caller's server can bind it; 0 means that a step failed.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback_address(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

LoopbackClient::LoopbackClient(int port, std::chrono::milliseconds default_timeout,
                               int receive_buffer_bytes)
    : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), default_timeout_(default_timeout) {
  // Set before connect because TCP agrees its window scaling during the handshake.
  if (fd_ >= 0 && receive_buffer_bytes > 0) {
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer_bytes, sizeof receive_buffer_bytes);
  }
  const sockaddr_in address = loopback_address(port);
  connected_ =
      fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  const int on = 1;
  if (connected_) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

LoopbackClient::~LoopbackClient() {
  if (fd_ >= 0) close(fd_);
}

bool LoopbackClient::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // A send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
    // turns a vanished peer into an error instead of a SIGPIPE.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void LoopbackClient::shutdown_sending() { shutdown(fd_, SHUT_WR); }

void LoopbackClient::close_with_reset() {
  // Lingering for zero seconds makes close() drop unsent data and send a reset.
  const linger abort_on_close{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  close(fd_);
  // Keeps the destructor from closing the descriptor a second time.
  fd_ = -1;
}

std::string LoopbackClient::read_until(std::string_view needle) {
  return read_until(needle, default_timeout_);
}

std::string LoopbackClient::read_until(std::string_view needle, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!closed_ && (needle.empty() || received_.find(needle) == std::string::npos)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{fd_, POLLIN, 0};
    // The check for time left comes first, since a negative timeout would make poll wait forever.
    // Running out of time leaves closed_ false.
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[16384];
    const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    // Zero bytes is an orderly close; a receive error counts as a reset.
    if (got <= 0) {
      closed_ = true;
      reset_ = got < 0;
    } else {
      received_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  return received_;
}

void fill_history(int port, int runs, std::size_t payload_bytes) {
  // With 3 payload bytes the body is {"payload":"ppp"}, so Content-Length is 17.
  const std::string body = R"({"payload":")" + std::string(payload_bytes, 'p') + "\"}";
  const std::string request = "POST /api/run HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  for (int run = 0; run < runs; ++run) {
    LoopbackClient client(port);
    client.send_all(request);
    // Waits for the close, or the client's default timeout, before the next run is posted.
    client.read_to_close();
  }
}

}  // namespace tessaly::testing
