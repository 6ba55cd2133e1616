#include "ui/connection.h"

#include <algorithm>
#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/dispatch.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "ui/hud_request.h"
#include "ui/outgoing_reply.h"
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
// After the reply, what the peer still sends is read and dropped for at
// most this long and this many bytes before the socket is closed, so that
// closing does not reset the connection under the reply (a lingering
// close, as RFC 9112 describes it).
constexpr std::chrono::seconds kLingerTimeout{2};
constexpr std::size_t kMostLingerBytes = 4 * 1024 * 1024;

constexpr std::string_view kContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";

// Everything a connection knows between its steps; moved whole from the
// first, immediate attempt to the coroutine that waits.
struct ConnectionState {
  EngineHandle engine;
  Clock::time_point accepted;
  RequestBuffer buffer;
  std::size_t received = 0;  // bytes of the buffer the request holds
  RequestTracker tracker;
  RequestProgress progress;       // as of the last bytes received
  bool peer_closed = false;       // the peer has ended its side: nothing more comes
  std::optional<HudReply> reply;  // set once the request is answered
  std::size_t reply_sent = 0;     // bytes of the reply's head and body written

  std::span<char> free_space() const { return buffer.bytes().subspan(received); }

  // Whether the peer may have sent, or may still send, bytes that no one
  // reads: past the end of the request, or the rest of a request answered
  // before it was whole.
  bool unread_bytes_possible() const {
    return !peer_closed && (progress.bytes_follow || !progress.complete);
  }
};

enum class Reading { Incomplete, Finished, Failed };

// What the bytes received so far, after a read that ended with `error`, mean
// for the request: the peer's half-close, a fault or a full buffer also end
// reading.
Reading judge(const std::error_code& error, ConnectionState& state) {
  if (error == asio::error::eof) {
    state.peer_closed = true;
    return Reading::Finished;
  }
  if (error && error != asio::error::would_block) return Reading::Failed;
  state.progress = state.tracker.progress(state.buffer.bytes(), state.received);
  state.received = state.progress.bytes_in_use;
  if (state.progress.fault || state.progress.complete) return Reading::Finished;
  return state.received == kRequestBufferSize ? Reading::Finished : Reading::Incomplete;
}

// Routes the received request; false when it is closed without a reply.
bool answer(ConnectionState& state) {
  const std::span<const char> in_use = state.buffer.bytes().first(state.received);
  state.reply =
      answer_request(*state.engine, state.tracker.request({in_use.data(), in_use.size()}));
  return state.reply.has_value();
}

// Whether closing now could reset the connection under the reply: bytes
// may arrive that no one reads, and the reply may not all have reached the
// peer yet.
bool must_linger(platform::NativeSocket socket, const ConnectionState& state) {
  if (state.peer_closed) return false;
  return state.unread_bytes_possible() || platform::reply_may_be_queued(socket);
}

// --- The immediate attempt: plain non-blocking calls, no event loop.

enum class Progress { Done, MustLinger, MustWait };

// Reads until the request is whole or the socket has nothing more for now
// (Incomplete).
Reading read_without_waiting(platform::NativeSocket socket, ConnectionState& state) {
  for (;;) {
    const platform::SocketResult read = platform::receive_some(socket, state.free_space());
    state.received += read.bytes;
    const Reading reading = judge(read.error, state);
    if (reading != Reading::Incomplete || read.error == asio::error::would_block) return reading;
  }
}

// Reads, answers and writes as far as the socket allows without waiting.
Progress serve_without_waiting(platform::NativeSocket socket, ConnectionState& state) {
  switch (read_without_waiting(socket, state)) {
    case Reading::Incomplete:
      return Progress::MustWait;
    case Reading::Failed:
      return Progress::Done;
    case Reading::Finished:
      break;
  }
  if (!answer(state)) return Progress::Done;

  OutgoingReply outgoing(*state.reply);
  // Most replies are a head and one piece; a reply of more pieces that does
  // not go out whole goes on in the coroutine.
  std::array<std::string_view, 8> slices;
  const std::size_t count = outgoing.next_slices(slices);
  const platform::SocketResult sent = platform::send_some(socket, std::span(slices).first(count));
  if (sent.error && sent.error != asio::error::would_block) return Progress::Done;
  state.reply_sent = sent.bytes;
  outgoing.advance(sent.bytes);
  if (!outgoing.done()) return Progress::MustWait;
  return must_linger(socket, state) ? Progress::MustLinger : Progress::Done;
}

// --- The rest, for a connection that has to wait: a coroutine whose every
// wait races the socket against a deadline.

struct Transfer {
  std::size_t bytes = 0;
  std::error_code error;
  bool timed_out = false;
};

// One read or write through `start`, or nothing once `deadline` passes
// first (the operation is then cancelled).
template <typename Operation>
asio::awaitable<Transfer> before_deadline(Operation start, asio::steady_timer& deadline) {
  const auto [order, error, bytes, timer_error] =
      co_await asio::experimental::make_parallel_group(
          std::move(start), deadline.async_wait(asio::experimental::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  co_return Transfer{bytes, error, order[0] == 1};
}

asio::awaitable<Transfer> receive_before(tcp::socket& socket, std::span<char> into,
                                         asio::steady_timer& deadline) {
  return before_deadline(
      socket.async_read_some(asio::buffer(into.data(), into.size()), asio::experimental::deferred),
      deadline);
}

// Writes what is left of `outgoing` before `deadline`, in as few system
// calls as the socket allows. False on an error, a write that accepts
// nothing, or when the time runs out.
asio::awaitable<bool> write_all(tcp::socket& socket, OutgoingReply& outgoing,
                                asio::steady_timer& deadline) {
  // Kept small: they live in the coroutine's frame, one per waiting
  // connection. Only a history list of many runs has more pieces.
  constexpr std::size_t kSlicesPerWrite = 16;
  std::array<std::string_view, kSlicesPerWrite> slices;
  std::array<asio::const_buffer, kSlicesPerWrite> buffers;
  while (!outgoing.done()) {
    const std::size_t count = outgoing.next_slices(slices);
    for (std::size_t i = 0; i < count; ++i) buffers[i] = asio::buffer(slices[i]);
    const Transfer written = co_await before_deadline(
        socket.async_write_some(std::span(buffers).first(count), asio::experimental::deferred),
        deadline);
    outgoing.advance(written.bytes);
    if (written.error || written.timed_out || written.bytes == 0) break;
  }
  co_return outgoing.done();
}

// Reads the rest of the request: until it is whole, refused, the buffer is
// full, the peer half-closes, or kRequestReadTimeout has passed since accept
// (whatever has arrived by then is the request). Answers "Expect:
// 100-continue" once. False when the connection closes without a reply.
asio::awaitable<bool> read_rest(tcp::socket& socket, ConnectionState& state) {
  asio::steady_timer deadline(socket.get_executor(), state.accepted + kRequestReadTimeout);
  bool continue_sent = false;
  for (;;) {
    if (!continue_sent && state.progress.awaits_continue) {
      continue_sent = true;
      OutgoingReply interim(kContinueReply);
      if (!co_await write_all(socket, interim, deadline)) co_return false;
    }
    const Transfer read = co_await receive_before(socket, state.free_space(), deadline);
    state.received += read.bytes;
    if (read.timed_out) co_return state.received > 0;
    switch (judge(read.error, state)) {
      case Reading::Incomplete:
        break;
      case Reading::Finished:
        co_return true;
      case Reading::Failed:
        co_return false;
    }
  }
}

// Ends our side, then reads and drops what the peer still sends until it
// closes, kLingerTimeout has passed or kMostLingerBytes have come: the
// socket then holds no unread bytes when it is closed, so the system ends
// the connection in order instead of resetting it.
asio::awaitable<void> linger(tcp::socket& socket, std::span<char> scratch) {
  std::error_code error;
  socket.shutdown(tcp::socket::shutdown_send, error);
  if (error) co_return;
  asio::steady_timer deadline(socket.get_executor(), Clock::now() + kLingerTimeout);
  for (std::size_t dropped = 0; dropped <= kMostLingerBytes;) {
    const Transfer read = co_await receive_before(socket, scratch, deadline);
    if (read.error || read.timed_out) co_return;
    dropped += read.bytes;
  }
}

// A connection whose reply is written and that must linger before it
// closes (see linger): waits for the peer with plain callbacks, which cost a
// fraction of a coroutine's frames, and holds a small scratch buffer instead
// of the request buffer. Both its handlers run on the socket's strand.
class Lingering : public std::enable_shared_from_this<Lingering> {
 public:
  Lingering(std::shared_ptr<tcp::socket> socket, WaitingConnections::Place place)
      : socket_(std::move(socket)), deadline_(socket_->get_executor()), place_(std::move(place)) {}

  void start() {
    std::error_code error;
    socket_->shutdown(tcp::socket::shutdown_send, error);
    if (error) return;
    deadline_.expires_after(kLingerTimeout);
    deadline_.async_wait([self = shared_from_this()](const std::error_code& expired) {
      if (!expired) self->close();
    });
    wait();
  }

 private:
  // A read, not a wait: Asio tries a read at once and watches the socket
  // edge-triggered, so bytes (or the peer's close) that came before the
  // call are never missed, as they can be by a wait.
  void wait() {
    socket_->async_read_some(
        asio::buffer(scratch_),
        [self = shared_from_this()](const std::error_code& error, std::size_t bytes) {
          self->dropped_ += bytes;
          if (error || self->dropped_ > kMostLingerBytes) {
            self->close();
          } else {
            self->wait();
          }
        });
  }

  void close() {
    deadline_.cancel();
    std::error_code ignored;
    socket_->close(ignored);
  }

  std::shared_ptr<tcp::socket> socket_;
  asio::steady_timer deadline_;
  WaitingConnections::Place place_;
  std::array<char, 4096> scratch_;
  std::size_t dropped_ = 0;
};

// Lets another thread end a waiting connection: the socket is closed on its
// own strand, and whatever the coroutine waits for ends with an error.
std::function<void()> closer_of(const std::shared_ptr<tcp::socket>& socket) {
  return [weak = std::weak_ptr<tcp::socket>(socket)] {
    if (auto held = weak.lock()) {
      asio::post(held->get_executor(), [held] {
        std::error_code ignored;
        held->close(ignored);
      });
    }
  };
}

// What a waiting connection's reply keeps alive, for its place's count.
WaitingConnections::HeldReply held_by(const HudReply& reply) {
  WaitingConnections::HeldReply held;
  if (const auto* response = std::get_if<HudResponse>(&reply)) {
    held.own_bytes = response->body.own_bytes();
    response->body.for_each_kept(
        [&held](const std::shared_ptr<const std::string>& text) { held.shared.push_back(text); });
  }
  return held;
}

asio::awaitable<void> serve_after_waiting(std::shared_ptr<tcp::socket> shared_socket,
                                          ConnectionState state, WaitingConnections::Place place) {
  tcp::socket& socket = *shared_socket;
  try {
    if (!state.reply) {
      if (!co_await read_rest(socket, state) || !answer(state)) co_return;
    }
    place.hold(held_by(*state.reply));
    OutgoingReply outgoing(*state.reply, state.reply_sent);
    asio::steady_timer deadline(socket.get_executor(), Clock::now() + kReplyWriteTimeout);
    const bool written = co_await write_all(socket, outgoing, deadline);
    if (written && must_linger(socket.native_handle(), state)) {
      co_await linger(socket, state.buffer.bytes());
    }
  } catch (...) {
    // A fault in one connection ends that connection only.
  }
}

// The connection's socket in the event loop, on a strand of its own: its
// socket and deadlines complete there one at a time.
tcp::socket joined_to_event_loop(platform::AcceptedStream& stream, asio::io_context& io) {
  if (auto* socket = std::get_if<tcp::socket>(&stream)) return std::move(*socket);
  auto& handle = std::get<platform::OwnedSocket>(stream);
  tcp::socket socket(asio::make_strand(io));
  socket.assign(tcp::v4(), handle.get());
  handle.release();
  return socket;
}

platform::NativeSocket native_handle(platform::AcceptedStream& stream) {
  if (auto* socket = std::get_if<tcp::socket>(&stream)) return socket->native_handle();
  return std::get<platform::OwnedSocket>(stream).get();
}

}  // namespace

void handle_connection(platform::AcceptedStream stream, EngineHandle engine, asio::io_context& io,
                       WaitingConnections& waiting) {
  try {
    ConnectionState state{
        std::move(engine), Clock::now(), RequestBuffer(), 0, {}, {}, false, std::nullopt, 0};
    const Progress progress = serve_without_waiting(native_handle(stream), state);
    if (progress == Progress::Done) return;
    auto socket = std::make_shared<tcp::socket>(joined_to_event_loop(stream, io));
    WaitingConnections::Place place = waiting.enter(closer_of(socket));
    if (progress == Progress::MustLinger) {
      // The reply is out; only the close is left, so the request buffer goes.
      const auto executor = socket->get_executor();
      asio::dispatch(executor, [lingering = std::make_shared<Lingering>(
                                    std::move(socket), std::move(place))] { lingering->start(); });
      return;
    }
    const auto executor = socket->get_executor();
    asio::co_spawn(executor,
                   serve_after_waiting(std::move(socket), std::move(state), std::move(place)),
                   asio::detached);
  } catch (...) {
    // Out of memory, or the system refused the socket: the connection is
    // closed unanswered.
  }
}

}  // namespace tessaly
