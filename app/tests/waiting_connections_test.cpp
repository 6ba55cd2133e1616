#include "ui/waiting_connections.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {
namespace {

TEST(WaitingConnections, ClosesTheLongestWaitingToMakeRoomForANewOne) {
  const auto connections = std::make_shared<WaitingConnections>(3);
  WaitingConnections& waiting = *connections;
  std::vector<int> closed;
  std::vector<std::optional<WaitingConnections::Place>> places;
  for (int connection = 0; connection < 3; ++connection) {
    places.emplace_back(waiting.enter([&closed, connection] { closed.push_back(connection); }));
  }
  EXPECT_TRUE(closed.empty());
  EXPECT_EQ(waiting.size(), 3u);

  // Connection 1 is done: its place is free, and nobody is closed for the next.
  places[1].reset();
  places.emplace_back(waiting.enter([&closed] { closed.push_back(3); }));
  EXPECT_TRUE(closed.empty());

  // Full again: the oldest (0) goes, then the next oldest (2).
  places.emplace_back(waiting.enter([&closed] { closed.push_back(4); }));
  places.emplace_back(waiting.enter([&closed] { closed.push_back(5); }));
  EXPECT_EQ(closed, (std::vector<int>{0, 2}));
  EXPECT_EQ(waiting.size(), 3u);

  // A closed connection ending later gives back nothing it no longer holds.
  places[0].reset();
  places[2].reset();
  EXPECT_EQ(waiting.size(), 3u);
  places.clear();
  EXPECT_EQ(waiting.size(), 0u);
}

TEST(WaitingConnections, APlaceMovesWithItsConnection) {
  const auto connections = std::make_shared<WaitingConnections>(2);
  WaitingConnections& waiting = *connections;
  WaitingConnections::Place first = waiting.enter([] {});
  WaitingConnections::Place moved = std::move(first);
  EXPECT_EQ(waiting.size(), 1u);
  moved = waiting.enter([] {});  // gives back the place it held
  EXPECT_EQ(waiting.size(), 1u);
}

// The process's own descriptors and one to accept with are always left.
TEST(WaitingConnections, CapacityStaysBelowTheDescriptorLimit) {
  struct Case {
    std::size_t descriptor_limit;
    std::size_t in_use;
    std::size_t capacity;
  };
  const Case cases[] = {
      {0, 7, 256},                        // no limit: the server's own bound
      {1048576, 7, 256}, {1024, 7, 256},  // the usual soft limit
      {256, 7, 192},     {32, 7, 16},    {12, 7, 4}, {10, 7, 2}, {8, 7, 1}, {2, 7, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(waiting_connection_capacity(c.descriptor_limit, c.in_use), c.capacity)
        << c.descriptor_limit;
  }
}

// Replies that wait are bounded in bytes too: a text many of them share
// counts once, and past the bound the longest waiting others are closed,
// never the one that just came.
TEST(WaitingConnections, CountsSharedTextsOnceAndClosesTheOldestPastTheByteBound) {
  const auto connections = std::make_shared<WaitingConnections>(100, 1000);
  WaitingConnections& waiting = *connections;
  const auto history = std::make_shared<const std::string>(600, 'h');
  const auto other = std::make_shared<const std::string>(300, 'o');
  std::vector<int> closed;
  std::vector<std::optional<WaitingConnections::Place>> places;
  const auto enter = [&](int connection, WaitingConnections::HeldReply reply) {
    places.emplace_back(waiting.enter([&closed, connection] { closed.push_back(connection); }));
    places.back()->hold(std::move(reply));
  };
  for (int connection = 0; connection < 10; ++connection) enter(connection, {10, {history}});
  EXPECT_EQ(waiting.held_bytes(), 600u + 10 * 10);
  EXPECT_TRUE(closed.empty()) << "ten readers of one text hold it once";

  enter(10, {50, {other}});
  EXPECT_EQ(closed, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(waiting.held_bytes(), 600u + 5 * 10 + 300 + 50);

  // A reply larger than the bound alone still waits; everyone else goes.
  enter(11, {2000, {}});
  EXPECT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting.held_bytes(), 2000u);
  places.clear();
  EXPECT_EQ(waiting.held_bytes(), 0u);
}

}  // namespace
}  // namespace tessaly
