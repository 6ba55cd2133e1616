#include "ui/hud_server.h"

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <utility>

#include "ui/connection.h"
#include "ui/platform/connection_socket.h"
#include "ui/platform/listener_socket.h"
#include "ui/waiting_connections.h"

namespace tessaly {

namespace {

using asio::ip::tcp;

constexpr auto kUseTuple = asio::experimental::as_tuple(asio::use_awaitable);

constexpr int kListenBacklog = 128;
// Pause before accepting again after a shortage of descriptors or memory;
// the waiting connection stays queued and is taken once things ease.
constexpr std::chrono::milliseconds kAcceptRetryDelay{50};
// Connections taken in a row before the tasks already started get a turn.
constexpr std::uint64_t kAcceptBatch = 32;

// Up to this many workers the accept loop alone takes the connections.
constexpr std::size_t kWorkersLeftToTheLoop = 2;

constexpr const char* kAcceptLoopFailed = "the Web HUD stopped accepting connections";

// Shortages that pass: the server waits briefly and accepts again instead
// of stopping for good.
bool is_transient_accept_error(const std::error_code& accept_error) {
  const std::error_code error = platform::classified_socket_error(accept_error);
  return error == std::errc::too_many_files_open ||
         error == std::errc::too_many_files_open_in_system || error == std::errc::no_buffer_space ||
         error == std::errc::not_enough_memory;
}

// A connection its peer gave up (or that failed) while it was queued:
// nothing to serve, and nothing wrong with the listener.
bool is_abandoned_connection(const std::error_code& accept_error) {
  const std::error_code error = platform::classified_socket_error(accept_error);
  return error == std::errc::connection_aborted || error == std::errc::connection_reset ||
         error == std::errc::protocol_error;
}

Status bind_listener(tcp::acceptor& acceptor, std::uint16_t port) {
  // Opened, bound and listening step by step: the all-in-one constructor
  // sets SO_REUSEADDR on every system, which on Windows lets another
  // program take the port.
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  std::error_code error;
  acceptor.open(endpoint.protocol(), error);
  if (!error) error = platform::reuse_address_exclusively(acceptor);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(kListenBacklog, error);
  // Connections are taken with non-blocking accepts (see accept_next).
  if (!error) acceptor.non_blocking(true, error);
  if (!error) platform::defer_accept_until_data(acceptor);
  if (error) return os_error(platform::classified_socket_error(error));
  return ok_status();
}

// What the accept loop and the connection tasks share. Thread-safe.
struct AcceptShare {
  AcceptShare(asio::io_context& context, std::shared_ptr<tcp::acceptor> bound,
              EngineHandle shared_engine, std::size_t waiting_capacity, bool tasks_take)
      : io(context),
        listener(std::move(bound)),
        handle(listener->native_handle()),
        engine(std::move(shared_engine)),
        waiting(std::make_shared<WaitingConnections>(waiting_capacity)),
        tasks_take_queued(tasks_take) {}

  asio::io_context& io;
  // Kept open while any task may still take from it.
  const std::shared_ptr<tcp::acceptor> listener;
  const platform::NativeSocket handle;
  const EngineHandle engine;
  const std::shared_ptr<WaitingConnections> waiting;
  // Whether tasks take queued connections: with one or two workers the
  // loop's turn comes often enough, and looking costs a system call.
  const bool tasks_take_queued;
  std::atomic<bool> stopped{false};
};

void take_queued(const std::shared_ptr<AcceptShare>& share);

void spawn_connection(const std::shared_ptr<AcceptShare>& share, platform::AcceptedStream stream) {
  try {
    asio::post(share->io, [share, stream = std::move(stream)]() mutable {
      if (share->tasks_take_queued) take_queued(share);
      handle_connection(std::move(stream), share->engine, share->io, *share->waiting);
    });
  } catch (const std::exception&) {
    // Out of memory for the task: the connection is closed unanswered.
  }
}

// Every task takes what is queued in the listener before it serves its own,
// so that connections are taken on every worker thread as fast as the
// workers go, not only when the accept loop's turn comes.
// The listener's queue holds only 128: a connection that finds it full
// waits for its client's retransmission, 200 ms later. Errors are left to
// the accept loop.
void take_queued(const std::shared_ptr<AcceptShare>& share) {
  std::uint64_t taken = 0;
  for (; taken < kAcceptBatch && !share->stopped.load(std::memory_order_relaxed); ++taken) {
    platform::AcceptedConnection accepted = platform::accept_ready(share->handle);
    if (accepted.error) break;
    spawn_connection(share, std::move(accepted.stream));
  }
}

// Accepts until accepting fails for good; returns that error. Each
// connection runs as a task of its own.
asio::awaitable<std::error_code> accept_loop(std::shared_ptr<AcceptShare> share) {
  std::uint64_t taken = 0;  // since the loop last waited
  for (;;) {
    platform::AcceptedConnection accepted = platform::accept_ready(share->handle);
    if (accepted.error == asio::error::would_block) {
      taken = 0;
      accepted = co_await platform::accept_next(*share->listener, share->io);
    }
    if (!accepted.error) {
      spawn_connection(share, std::move(accepted.stream));
      // In a burst, the tasks just started get a turn now and then.
      if (++taken % kAcceptBatch == 0) {
        co_await asio::post(share->io, asio::use_awaitable);
      }
    } else if (is_transient_accept_error(accepted.error)) {
      asio::steady_timer pause(share->io, kAcceptRetryDelay);
      co_await pause.async_wait(kUseTuple);
    } else if (!is_abandoned_connection(accepted.error)) {
      share->stopped.store(true, std::memory_order_relaxed);
      co_return accepted.error;
    }
  }
}

}  // namespace

struct HudServer::Listener {
  explicit Listener(asio::io_context& io) : acceptor(std::make_shared<tcp::acceptor>(io)) {}
  std::shared_ptr<tcp::acceptor> acceptor;  // shared with the tasks that take from it
};

HudServer::HudServer(EngineHandle engine, asio::io_context& io, std::size_t workers)
    : engine_(std::move(engine)), io_(io), workers_(workers) {}

HudServer::~HudServer() = default;

Status HudServer::bind(std::uint16_t port) {
  auto listener = std::make_unique<Listener>(io_);
  if (Status bound = bind_listener(*listener->acceptor, port); !bound.ok()) return bound;
  listener_ = std::move(listener);
  return ok_status();
}

std::uint16_t HudServer::port() const {
  std::error_code error;
  return listener_->acceptor->local_endpoint(error).port();
}

Status HudServer::serve() {
  // The loop runs on the worker threads; this thread only waits for its end.
  std::promise<Status> stopped;
  auto outcome = stopped.get_future();
  asio::co_spawn(
      io_,
      accept_loop(std::make_shared<AcceptShare>(
          io_, listener_->acceptor, engine_,
          waiting_connection_capacity(platform::descriptor_limit(), platform::descriptors_in_use()),
          workers_ > kWorkersLeftToTheLoop)),
      [&stopped](std::exception_ptr failure, std::error_code error) {
        stopped.set_value(failure ? Status(Error{kAcceptLoopFailed, {}})
                                  : Status(os_error(platform::classified_socket_error(error))));
      });
  return outcome.get();
}

}  // namespace tessaly
