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

using Clock = std::chrono::steady_clock;

// Waits for the timer. Returns normally when cancelled as well: the loser of
// a race is always cancelled, and a thrown error would cost more than the
// whole request.
asio::awaitable<void> expiry(asio::steady_timer& timer) { co_await timer.async_wait(kUseTuple); }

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

// Keeps reading into `buffer` after the first `received` bytes, answering
// "Expect: 100-continue" once. `received` grows as bytes arrive, so a caller
// that stops waiting still sees them. Returns false after an error. Never
// throws, so that racing it against a timer ends at its first result.
asio::awaitable<bool> read_rest(tcp::socket& socket, std::span<char> buffer, std::size_t& received) {
  bool continue_sent = false;
  for (;;) {
    if (!continue_sent && request_progress({buffer.data(), received}).awaits_continue) {
      continue_sent = true;
      const auto [error, count] =
          co_await asio::async_write(socket, asio::buffer(kContinueReply), kUseTuple);
      if (error) co_return false;
    }
    const std::span<char> free_space = buffer.subspan(received);
    const auto [error, count] = co_await socket.async_read_some(
        asio::buffer(free_space.data(), free_space.size()), kUseTuple);
    received += count;
    switch (judge(error, buffer.first(received), buffer.size())) {
      case Reading::Incomplete:
        break;
      case Reading::Finished:
        co_return true;
      case Reading::Failed:
        co_return false;
    }
  }
}

// Reads one request into `buffer`: until it is whole, the buffer is full,
// the peer half-closes, or the time since `accepted` is up (whatever has
// arrived by then is the request). Returns its length; 0 means close
// without a reply.
asio::awaitable<std::size_t> read_request(tcp::socket& socket, std::span<char> buffer,
                                          Clock::time_point accepted) {
  // Most requests have arrived whole by the time they are accepted; those
  // are taken at once, without arming a timer.
  std::error_code error;
  std::size_t received = socket.read_some(asio::buffer(buffer.data(), buffer.size()), error);
  Reading state = judge(error, buffer.first(received), buffer.size());
  if (state == Reading::Incomplete) {
    asio::steady_timer deadline(socket.get_executor(), accepted + kRequestReadTimeout);
    const auto raced = co_await (read_rest(socket, buffer, received) || expiry(deadline));
    const bool failed = raced.index() == 0 && !std::get<0>(raced);
    state = failed ? Reading::Failed : Reading::Finished;
  }
  co_return state == Reading::Failed ? 0 : received;
}

asio::awaitable<bool> write_all(tcp::socket& socket, std::string_view bytes) {
  const auto [error, count] = co_await asio::async_write(socket, asio::buffer(bytes), kUseTuple);
  co_return !error;
}

// Writes the whole reply, giving a slow reader kReplyWriteTimeout. Returns
// false if that failed; the connection closes either way.
asio::awaitable<bool> write_reply(tcp::socket& socket, std::string_view reply) {
  // A reply normally fits the socket's send buffer in one go.
  std::error_code error;
  const std::size_t written = socket.write_some(asio::buffer(reply), error);
  if (error && error != asio::error::would_block) co_return false;
  if (written == reply.size()) co_return true;

  asio::steady_timer deadline(socket.get_executor(), kReplyWriteTimeout);
  const auto raced = co_await (write_all(socket, reply.substr(written)) || expiry(deadline));
  co_return raced.index() == 0 && std::get<0>(raced);
}

// Closing a socket while request bytes are still unread makes the system
// send a reset, and a reset can destroy the reply before the client has read
// it. So after the reply: end our side, then read and drop what is left
// until the peer closes or kUnreadDrainTimeout has passed.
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
  const auto accepted = Clock::now();
  std::error_code error;
  socket.non_blocking(true, error);  // plain reads and writes report would_block
  if (error) co_return;

  auto buffer = std::make_unique_for_overwrite<char[]>(kRequestBufferSize);
  const std::span<char> request_buffer(buffer.get(), kRequestBufferSize);
  const std::size_t received = co_await read_request(socket, request_buffer, accepted);
  if (received == 0) co_return;

  const std::string text = decode_request_text({buffer.get(), received});
  const auto line = parse_request_line(text);
  if (!line) co_return;
  const std::string reply = reply_bytes(route_request(engine, line->method, line->path, text));
  const bool written = co_await write_reply(socket, reply);

  // Only a request that filled the buffer can have left bytes unread.
  if (written && received == kRequestBufferSize) {
    asio::steady_timer deadline(socket.get_executor(), kUnreadDrainTimeout);
    co_await (drain_unread(socket, request_buffer) || expiry(deadline));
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
