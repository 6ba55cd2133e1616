#include "main/runtime.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace tessaly {
namespace {

constexpr auto kTaskWait = std::chrono::seconds(10);

TEST(Runtime, HasOneWorkerPerLogicalProcessorAndAtLeastOne) {
  const auto expected = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(Runtime::default_worker_count(), expected);

  auto runtime = Runtime::build();
  ASSERT_TRUE(runtime.ok()) << runtime.error().describe();
  EXPECT_EQ(runtime.value().worker_count(), expected);

  auto single = Runtime::build(0);
  ASSERT_TRUE(single.ok());
  EXPECT_EQ(single.value().worker_count(), 1u);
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
  auto runtime = Runtime::build(1);
  ASSERT_TRUE(runtime.ok());
  std::promise<void> later;
  auto done = later.get_future();
  asio::post(runtime.value().io(), [] { throw std::runtime_error("task fault"); });
  asio::post(runtime.value().io(), [&] { later.set_value(); });
  EXPECT_EQ(done.wait_for(kTaskWait), std::future_status::ready);
}

TEST(Runtime, StopsAndJoinsWhenDestroyedWhileIdle) {
  // Idle workers are held by the work guard; destruction must still return.
  for (int i = 0; i < 20; ++i) {
    auto runtime = Runtime::build(2);
    ASSERT_TRUE(runtime.ok());
    Runtime moved = std::move(runtime.value());
    EXPECT_EQ(moved.worker_count(), 2u);
  }
}

}  // namespace
}  // namespace tessaly
