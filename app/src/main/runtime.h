#pragma once

#include <cstddef>
#include <memory>

#include "engine/result.h"

namespace asio {
class io_context;
}

namespace tessaly {

// The asynchronous run time: one io_context served by a pool of worker
// threads, kept running by a work guard until the Runtime is destroyed. The
// thread that builds it does not serve it. The workers start when io() is
// first asked for, so a command that never hands out work (`cron`, `run`,
// ...) starts and exits without creating threads it would not use.
// Thread-safe: io() may be called from any thread. Movable, not copyable.
class Runtime {
 public:
  // One worker per logical processor, at least one.
  static std::size_t default_worker_count();

  // Prepares a run time with `worker_count` workers (at least one). Error:
  // the io_context could not be created.
  static Result<Runtime> build(std::size_t worker_count = default_worker_count());

  // If the workers were started: stops the io_context (pending work is
  // abandoned) and joins every worker.
  ~Runtime();
  Runtime(Runtime&&) noexcept;
  Runtime& operator=(Runtime&&) noexcept;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The io_context, with its workers running. If the system refuses a
  // worker thread, the run time cannot be built: fatal stop with "Failed
  // building the Runtime" and the error.
  asio::io_context& io();

  std::size_t worker_count() const;
  bool workers_started() const;

 private:
  struct State;
  explicit Runtime(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;  // on the heap: workers hold its address
};

}  // namespace tessaly
