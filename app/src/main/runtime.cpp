#include "main/runtime.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <exception>
#include <fmt/format.h>
#include <system_error>
#include <thread>
#include <vector>

#include "main/console.h"

namespace tessaly {

namespace {

// Serves `io` until it is stopped. A task that throws is reported and the
// worker goes back to serving, so one faulty task cannot end the process.
void serve(asio::io_context& io) {
  while (true) {
    try {
      io.run();
      return;
    } catch (const std::exception& error) {
      console::print_error_line(fmt::format("a task on the run time failed: {}", error.what()));
    }
  }
}

}  // namespace

struct Runtime::State {
  explicit State(std::size_t worker_count) : io(static_cast<int>(worker_count)) {}

  ~State() {
    work.reset();
    io.stop();
    for (auto& worker : workers) worker.join();
  }

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::vector<std::thread> workers;
};

std::size_t Runtime::default_worker_count() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors;
}

Result<Runtime> Runtime::build(std::size_t worker_count) {
  if (worker_count == 0) worker_count = 1;
  try {
    auto state = std::make_unique<State>(worker_count);
    state->workers.reserve(worker_count);
    for (std::size_t i = 0; i < worker_count; ++i) {
      state->workers.emplace_back([&io = state->io] { serve(io); });
    }
    return Runtime(std::move(state));
  } catch (const std::system_error& error) {
    return os_error(error.code());
  }
}

Runtime::Runtime(std::unique_ptr<State> state) : state_(std::move(state)) {}

Runtime::~Runtime() = default;
Runtime::Runtime(Runtime&&) noexcept = default;
Runtime& Runtime::operator=(Runtime&&) noexcept = default;

asio::io_context& Runtime::io() { return state_->io; }

std::size_t Runtime::worker_count() const { return state_->workers.size(); }

}  // namespace tessaly
