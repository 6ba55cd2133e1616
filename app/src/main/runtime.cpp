#include "main/runtime.h"

#include <fmt/format.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "main/console.h"
#include "main/exit_status.h"
#include "main/platform/processors.h"
#include "main/platform/worker_heaps.h"

namespace tessaly {

namespace {

using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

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
  explicit State(std::size_t count) : worker_count(count), io(static_cast<int>(count)) {}

  ~State() {
    if (!started.load()) return;
    work.reset();
    io.stop();
    for (auto& worker : workers) worker.join();
  }

  // Starts every worker; a thread the system refuses is a fatal stop.
  void start_workers() {
    try {
      work.emplace(asio::make_work_guard(io));
      platform::limit_worker_heaps();
      workers.reserve(worker_count);
      for (std::size_t i = 0; i < worker_count; ++i) {
        workers.emplace_back([this] { serve(io); });
      }
      started.store(true);
    } catch (const std::system_error& error) {
      fatal_stop(fmt::format("Failed building the Runtime: {}", os_error(error.code()).describe()));
    }
  }

  const std::size_t worker_count;
  asio::io_context io;
  std::once_flag start_once;
  std::atomic<bool> started{false};
  std::optional<WorkGuard> work;     // written once, under start_once
  std::vector<std::thread> workers;  // written once, under start_once
};

std::size_t Runtime::default_worker_count() {
  // More workers than processors to run them on only wake each other up.
  return platform::usable_processor_count();
}

Result<Runtime> Runtime::build(std::size_t worker_count) {
  try {
    return Runtime(std::make_unique<State>(worker_count == 0 ? 1 : worker_count));
  } catch (const std::system_error& error) {
    return os_error(error.code());
  }
}

Runtime::Runtime(std::unique_ptr<State> state) : state_(std::move(state)) {}
Runtime::~Runtime() = default;
Runtime::Runtime(Runtime&&) noexcept = default;
Runtime& Runtime::operator=(Runtime&&) noexcept = default;

asio::io_context& Runtime::io() {
  std::call_once(state_->start_once, [this] { state_->start_workers(); });
  return state_->io;
}

std::size_t Runtime::worker_count() const { return state_->worker_count; }

bool Runtime::workers_started() const { return state_->started.load(); }

}  // namespace tessaly
