#include "ui/connection.h"

#include <algorithm>
#include <array>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/request_answer.h"
#include "ui/request_buffer.h"
#include "ui/request_progress.h"

namespace tessaly {

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// How long, from accept, a peer has to deliver its request.
constexpr std::chrono::seconds kRequestReadTimeout{10};
// How long a peer has to take its reply.
constexpr std::chrono::seconds kReplyWriteTimeout{10};
// How long the rest of an over-long request is read and dropped after the
// reply, so that closing does not reset the connection under the reply.
constexpr std::chrono::seconds kUnreadDrainTimeout{2};

constexpr std::string_view kContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";

// The socket is in non-blocking mode: reads and writes take what is there
// at once, and only when they would block does the connection wait, racing
// readiness against its deadline. Most requests have arrived whole by the
// time they are accepted, and most replies fit the send buffer, so most
// connections never wait and never arm a timer.

// Waits until `socket` is ready in `direction` or `deadline` expires,
// whichever comes first; true when the socket is ready (or has failed, which
// the next read or write reports). The two waits run as one parallel group,
// which costs far less than racing two coroutines.
asio::awaitable<bool> ready_before(tcp::socket& socket, tcp::socket::wait_type direction,
                                   asio::steady_timer& deadline) {
  const auto [order, wait_error, timer_error] =
      co_await asio::experimental::make_parallel_group(
          socket.async_wait(direction, asio::experimental::deferred),
          deadline.async_wait(asio::experimental::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  co_return order[0] == 0;
}

// A timer for `expiry`, made only once the connection first has to wait.
asio::steady_timer& armed(std::optional<asio::steady_timer>& deadline, tcp::socket& socket,
                          Clock::time_point expiry) {
  if (!deadline) deadline.emplace(socket.get_executor(), expiry);
  return *deadline;
}

// Writes all of `head` and then all of `body` by `expiry`, in as few
// system calls as the socket allows. Returns false on an error, a write that
// accepts nothing, or when the time runs out.
asio::awaitable<bool> write_all(tcp::socket& socket, std::string_view head, std::string_view body,
                                Clock::time_point expiry) {
  std::optional<asio::steady_timer> deadline;
  for (;;) {
    std::error_code error;
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(head), asio::buffer(body)};
    const std::size_t written = socket.write_some(buffers, error);
    const std::size_t from_head = std::min(written, head.size());
    head.remove_prefix(from_head);
    body.remove_prefix(written - from_head);
    if (head.empty() && body.empty()) co_return true;
    if (error == asio::error::would_block) {
      if (!co_await ready_before(socket, tcp::socket::wait_write,
                                 armed(deadline, socket, expiry))) {
        co_return false;
      }
    } else if (error || written == 0) {
      co_return false;
    }
  }
}

enum class Reading { Incomplete, Finished, Failed };

// What the bytes received so far, after a read that ended with `error`, mean
// for the request: the peer's half-close or a full buffer also end reading.
Reading judge(const std::error_code& error, std::span<const char> received, std::size_t capacity) {
  if (error == asio::error::eof) return Reading::Finished;
  if (error && error != asio::error::would_block) return Reading::Failed;
  if (received.size() == capacity) return Reading::Finished;
  return request_progress({received.data(), received.size()}).complete ? Reading::Finished
                                                                       : Reading::Incomplete;
}

// Reads one request into `buffer`: until it is whole, the buffer is full,
// the peer half-closes, or kRequestReadTimeout has passed since `accepted`
// (whatever has arrived by then is the request). Answers "Expect:
// 100-continue" once. Returns the request's length; 0 means close without a
// reply.
asio::awaitable<std::size_t> read_request(tcp::socket& socket, std::span<char> buffer,
                                          Clock::time_point accepted) {
  const Clock::time_point expiry = accepted + kRequestReadTimeout;
  std::optional<asio::steady_timer> deadline;
  std::size_t received = 0;
  bool continue_sent = false;
  for (;;) {
    std::error_code error;
    const std::span<char> free_space = buffer.subspan(received);
    received += socket.read_some(asio::buffer(free_space.data(), free_space.size()), error);
    switch (judge(error, buffer.first(received), buffer.size())) {
      case Reading::Incomplete:
        break;
      case Reading::Finished:
        co_return received;
      case Reading::Failed:
        co_return 0;
    }
    if (!continue_sent && request_progress({buffer.data(), received}).awaits_continue) {
      continue_sent = true;
      if (!co_await write_all(socket, kContinueReply, {}, expiry)) co_return 0;
    }
    if (!co_await ready_before(socket, tcp::socket::wait_read, armed(deadline, socket, expiry))) {
      co_return received;
    }
  }
}

// Closing a socket while request bytes are still unread makes the system
// send a reset, and a reset can destroy the reply before the client has read
// it. So after the reply: end our side, then read and drop what is left
// until the peer closes or kUnreadDrainTimeout has passed.
asio::awaitable<void> drain_unread(tcp::socket& socket, std::span<char> scratch) {
  std::error_code error;
  socket.shutdown(tcp::socket::shutdown_send, error);
  asio::steady_timer deadline(socket.get_executor(), kUnreadDrainTimeout);
  for (;;) {
    socket.read_some(asio::buffer(scratch.data(), scratch.size()), error);
    if (error && error != asio::error::would_block) co_return;  // end of input, or failed
    if (error && !co_await ready_before(socket, tcp::socket::wait_read, deadline)) co_return;
  }
}

asio::awaitable<void> serve(tcp::socket& socket, Engine& engine) {
  const auto accepted = Clock::now();
  std::error_code error;
  socket.non_blocking(true, error);
  if (error) co_return;

  const RequestBuffer buffer;
  const std::span<char> request_buffer = buffer.bytes();
  const std::size_t received = co_await read_request(socket, request_buffer, accepted);
  if (received == 0) co_return;

  const auto reply = answer_request(engine, {request_buffer.data(), received});
  if (!reply) co_return;
  const ReplyParts parts = reply_parts(*reply);
  const bool written =
      co_await write_all(socket, parts.head, parts.body, Clock::now() + kReplyWriteTimeout);

  // Only a request that filled the buffer can have left bytes unread.
  if (written && received == kRequestBufferSize) co_await drain_unread(socket, request_buffer);
}

}  // namespace

asio::awaitable<void> handle_connection(tcp::socket socket, EngineHandle engine) {
  try {
    co_await serve(socket, *engine);
  } catch (...) {
    // A fault in one connection ends that connection only.
  }
}

}  // namespace tessaly
