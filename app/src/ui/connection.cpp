#include "ui/connection.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ui/request_progress.h"
#include "ui/request_text.h"
#include "ui/router.h"

namespace tessaly {

namespace {

using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

constexpr auto kUseTuple = asio::experimental::as_tuple(asio::use_awaitable);

// The most of a request that is ever looked at; later bytes stay unread.
constexpr std::size_t kRequestBufferSize = 65'536;
// How long, from accept, a peer has to deliver its request.
constexpr std::chrono::seconds kRequestReadTimeout{10};
// How long a peer has to take its reply.
constexpr std::chrono::seconds kReplyWriteTimeout{10};
// How long the rest of an over-long request is read and dropped after the
// reply, so that closing does not reset the connection under the reply.
constexpr std::chrono::seconds kUnreadDrainTimeout{2};

constexpr std::string_view kContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";

// Reads into `buffer` until the request is whole, the buffer is full or the
// peer half-closes. `received` counts the bytes so far, so a caller that
// stops waiting still sees them. Returns false after a read or write error.
// Never throws, so that racing it against a timer ends at its first result.
asio::awaitable<bool> read_request(tcp::socket& socket, std::span<char> buffer,
                                   std::size_t& received) {
  bool continue_sent = false;
  while (received < buffer.size()) {
    const std::span<char> free_space = buffer.subspan(received);
    const auto [error, count] = co_await socket.async_read_some(
        asio::buffer(free_space.data(), free_space.size()), kUseTuple);
    received += count;
    if (error == asio::error::eof) co_return true;
    if (error) co_return false;

    const RequestProgress progress = request_progress({buffer.data(), received});
    if (progress.complete) co_return true;
    if (progress.awaits_continue && !continue_sent) {
      continue_sent = true;
      const auto [write_error, written] =
          co_await asio::async_write(socket, asio::buffer(kContinueReply), kUseTuple);
      if (write_error) co_return false;
    }
  }
  co_return true;
}

// Write errors need no handling: the connection closes either way.
asio::awaitable<void> write_reply(tcp::socket& socket, std::string_view bytes) {
  co_await asio::async_write(socket, asio::buffer(bytes), kUseTuple);
}

// Closing a socket while request bytes are still unread makes the system
// send a reset, and a reset can destroy the reply before the client has read
// it. So after the reply: end our side, then read and drop what is left
// until the peer closes (the caller bounds the time).
asio::awaitable<void> drain_unread(tcp::socket& socket, std::span<char> scratch) {
  std::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  for (;;) {
    const auto [error, count] =
        co_await socket.async_read_some(asio::buffer(scratch.data(), scratch.size()), kUseTuple);
    if (error) co_return;
  }
}

asio::awaitable<void> serve(tcp::socket& socket, Engine& engine) {
  asio::steady_timer deadline(socket.get_executor(), kRequestReadTimeout);
  auto buffer = std::make_unique_for_overwrite<char[]>(kRequestBufferSize);
  std::size_t received = 0;

  // Whatever has arrived when the time is up is the request.
  const auto read = co_await (read_request(socket, {buffer.get(), kRequestBufferSize}, received) ||
                              deadline.async_wait(asio::use_awaitable));
  const bool read_failed = read.index() == 0 && !std::get<0>(read);
  if (read_failed || received == 0) co_return;

  const std::string text = decode_request_text({buffer.get(), received});
  const auto line = parse_request_line(text);
  if (!line) co_return;
  const std::string reply = reply_bytes(route_request(engine, line->method, line->path, text));

  deadline.expires_after(kReplyWriteTimeout);
  const auto written =
      co_await (write_reply(socket, reply) || deadline.async_wait(asio::use_awaitable));

  // Only a request that filled the buffer can have left bytes unread.
  if (written.index() == 0 && received == kRequestBufferSize) {
    deadline.expires_after(kUnreadDrainTimeout);
    co_await (drain_unread(socket, {buffer.get(), kRequestBufferSize}) ||
              deadline.async_wait(asio::use_awaitable));
  }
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
