/*
 * Checks how a Runtime sizes its pool, starts its workers and shuts down. Workers start on the
 * first call to io(), and tasks posted to the context it returns run on them. Results come back
 * through promises or an atomic counter, with bounded waits. The expected worker count is worked
 * out here independently, from the processors the calling thread may use.
 */
#include "main/runtime.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessaly {
namespace {

// An upper bound, not a delay: waits end as soon as the task has run, and a lost task fails the
// test instead of hanging it.
constexpr auto kTaskWait = std::chrono::seconds(10);

// The processors this thread may run on: fewer than the machine has under
// taskset, a container's cpuset or a cgroup limit.
std::size_t usable_processors() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return static_cast<std::size_t>(CPU_COUNT(&allowed));
  }
#endif
  // Reached off Linux or when the affinity call fails. hardware_concurrency() may return 0 if the
  // count is unknown, so 1 is the floor.
  return std::max(1u, std::thread::hardware_concurrency());
}

TEST(Runtime, HasOneWorkerPerLogicalProcessorAndAtLeastOne) {
  const auto expected = usable_processors();
  EXPECT_EQ(Runtime::default_worker_count(), expected);

  auto runtime = Runtime::build();
  ASSERT_TRUE(runtime.ok()) << runtime.error().describe();
  EXPECT_EQ(runtime.value().worker_count(), expected);

  // A request for zero workers is raised to one rather than refused.
  auto single = Runtime::build(0);
  ASSERT_TRUE(single.ok());
  EXPECT_EQ(single.value().worker_count(), 1u);
}

#if defined(__linux__)
TEST(Runtime, CountsOnlyTheProcessorsItMayRunOn) {
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  // Processor 0 may be outside the allowed set: with {4, 5} allowed, this stops at 4. Pinning to a
  // processor outside the set could fail.
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const std::size_t pinned = Runtime::default_worker_count();
  // The old mask is put back before the result is checked, so later tests in this process see the
  // full set again.
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(pinned, 1u);
}
#endif

TEST(Runtime, StartsItsWorkersOnlyWhenTheIoContextIsFirstUsed) {
  auto runtime = Runtime::build(2);
  ASSERT_TRUE(runtime.ok());
  EXPECT_FALSE(runtime.value().workers_started());
  asio::io_context& first = runtime.value().io();
  EXPECT_TRUE(runtime.value().workers_started());
  EXPECT_EQ(&runtime.value().io(), &first);
}

TEST(Runtime, RunsPostedTasksOnItsWorkersNotTheCaller) {
  auto runtime = Runtime::build(2);
  ASSERT_TRUE(runtime.ok());
  std::promise<std::thread::id> ran_on;
  auto done = ran_on.get_future();
  asio::post(runtime.value().io(), [&] { ran_on.set_value(std::this_thread::get_id()); });
  ASSERT_EQ(done.wait_for(kTaskWait), std::future_status::ready);
  EXPECT_NE(done.get(), std::this_thread::get_id());
}

TEST(Runtime, KeepsServingAfterATaskThrows) {
  // One worker on purpose: the second task can then run only if the worker that met the exception
  // carries on. With two, the other could hide a dead one.
  auto runtime = Runtime::build(1);
  ASSERT_TRUE(runtime.ok());
  std::promise<void> later;
  auto done = later.get_future();
  asio::post(runtime.value().io(), [] { throw std::runtime_error("task fault"); });
  asio::post(runtime.value().io(), [&] { later.set_value(); });
  EXPECT_EQ(done.wait_for(kTaskWait), std::future_status::ready);
}

TEST(Runtime, StopsAndJoinsWhenDestroyedWhileIdleOrUnused) {
  // Idle workers are held by the work guard; destruction must still return.
  for (int i = 0; i < 20; ++i) {
    auto runtime = Runtime::build(2);
    ASSERT_TRUE(runtime.ok());
    // The moved-from Runtime is destroyed at the end of each round too, so both halves of a move
    // must be destructible.
    Runtime moved = std::move(runtime.value());
    // Even rounds start the workers and leave them idle; odd rounds destroy a Runtime whose
    // workers were never started.
    if (i % 2 == 0) moved.io();
  }
}

TEST(Runtime, StartsItsWorkersOnceWhenManyThreadsAskAtOnce) {
  auto runtime = Runtime::build(2);
  ASSERT_TRUE(runtime.ok());
  Runtime& shared = runtime.value();
  std::atomic<int> ran{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    // All eight threads may make the first io() call together, so starting the workers has to be
    // synchronized inside it.
    callers.emplace_back([&] { asio::post(shared.io(), [&] { ++ran; }); });
  }
  for (auto& caller : callers) caller.join();
  const auto deadline = std::chrono::steady_clock::now() + kTaskWait;
  // Joining the callers proves only that the tasks were posted, not that they ran, so the counter
  // is polled until the deadline.
  while (ran.load() < 8 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(ran.load(), 8);
}

}  // namespace
}  // namespace tessaly
