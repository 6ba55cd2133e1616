#include "ui/hud_server.h"

#include <fmt/format.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/error.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <future>
#include <string>
#include <utility>

#include "main/console.h"
#include "ui/connection.h"

namespace tessaly {

namespace {

using asio::ip::tcp;

constexpr auto kUseTuple = asio::experimental::as_tuple(asio::use_awaitable);

constexpr int kListenBacklog = 128;
// Pause before accepting again after a shortage of descriptors or memory;
// the waiting connection stays queued and is taken once things ease.
constexpr std::chrono::milliseconds kAcceptRetryDelay{50};

constexpr const char* kAcceptLoopFailed = "the Web HUD stopped accepting connections";

constexpr console::Style kAddressStyle{console::Color::Cyan, true};
constexpr console::Style kHintStyle{console::Color::Black, true};

// The start lines always carry their colour codes, whatever the console's
// colour decision; they go out in one flushed write so that a launcher
// reading a pipe sees them at once.
void print_start_lines(std::uint16_t port) {
  const std::string address = fmt::format("http://127.0.0.1:{}", port);
  console::print_line(fmt::format(
      "{} {}\n{}\n{}",
      console::paint("[+] Tessaly Corvane Studio Web HUD active at:", console::kSuccess),
      console::paint(address, kAddressStyle),
      console::paint("    Visual DAG Canvas: Tamblin, Rvenn, Ostrel, Pellam & Skarn Slayers Live.",
                     kHintStyle),
      console::paint("    Press Ctrl+C to stop the Web HUD server.", kHintStyle)));
}

// Asio reports system errors in a category of its own, which does not
// compare equal to the standard error conditions; the system category does.
std::error_code as_system_error(const std::error_code& error) {
  if (error.category() == asio::error::get_system_category()) {
    return {error.value(), std::system_category()};
  }
  return error;
}

// Shortages that pass: the server waits briefly and accepts again instead
// of stopping for good.
bool is_transient_accept_error(const std::error_code& accept_error) {
  const std::error_code error = as_system_error(accept_error);
  return error == std::errc::too_many_files_open ||
         error == std::errc::too_many_files_open_in_system || error == std::errc::no_buffer_space ||
         error == std::errc::not_enough_memory;
}

Status bind_listener(tcp::acceptor& acceptor, std::uint16_t port) {
  // Opened, bound and listening step by step: the all-in-one constructor
  // would also set SO_REUSEADDR.
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  std::error_code error;
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(kListenBacklog, error);
  if (error) return os_error(as_system_error(error));
  return ok_status();
}

void spawn_connection(tcp::socket socket, const EngineHandle& engine) {
  try {
    auto executor = socket.get_executor();
    asio::co_spawn(executor, handle_connection(std::move(socket), engine), asio::detached);
  } catch (const std::exception&) {
    // Out of memory for the connection: it is closed unanswered.
  }
}

// Accepts until accepting fails for good; returns that error. Each
// connection gets its own strand.
asio::awaitable<std::error_code> accept_loop(asio::io_context& io, tcp::acceptor& acceptor,
                                             EngineHandle engine) {
  for (;;) {
    auto [error, socket] = co_await acceptor.async_accept(asio::make_strand(io), kUseTuple);
    if (!error) {
      spawn_connection(std::move(socket), engine);
    } else if (is_transient_accept_error(error)) {
      asio::steady_timer pause(acceptor.get_executor(), kAcceptRetryDelay);
      co_await pause.async_wait(kUseTuple);
    } else {
      co_return error;
    }
  }
}

}  // namespace

HudServer::HudServer(EngineHandle engine, std::uint16_t port)
    : engine_(std::move(engine)), port_(port) {}

Status HudServer::start(asio::io_context& io) {
  tcp::acceptor acceptor(io);
  if (Status bound = bind_listener(acceptor, port_); !bound.ok()) return bound;
  print_start_lines(port_);

  // The loop runs on the worker threads; this thread only waits for its end.
  std::promise<Status> stopped;
  auto outcome = stopped.get_future();
  asio::co_spawn(io, accept_loop(io, acceptor, engine_),
                 [&stopped](std::exception_ptr failure, std::error_code error) {
                   stopped.set_value(failure ? Status(Error{kAcceptLoopFailed, {}})
                                             : Status(os_error(as_system_error(error))));
                 });
  return outcome.get();
}

}  // namespace tessaly
