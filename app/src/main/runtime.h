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
// thread that builds it does not serve it. Thread-safe: io() may be used from
// any thread. Movable, not copyable.
class Runtime {
 public:
  // One worker per logical processor, at least one.
  static std::size_t default_worker_count();

  // Starts `worker_count` (at least one) workers. Error: the system refused
  // a thread; workers already started are stopped and joined first.
  static Result<Runtime> build(std::size_t worker_count = default_worker_count());

  // Stops the io_context (pending work is abandoned) and joins every worker.
  ~Runtime();
  Runtime(Runtime&&) noexcept;
  Runtime& operator=(Runtime&&) noexcept;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io();
  std::size_t worker_count() const;

 private:
  struct State;
  explicit Runtime(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;  // on the heap: workers hold its address
};

}  // namespace tessaly
