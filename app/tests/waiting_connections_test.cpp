#include "ui/waiting_connections.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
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

TEST(WaitingConnections, CapacityStaysBelowTheDescriptorLimit) {
  struct Case {
    std::size_t descriptor_limit;
    std::size_t capacity;
  };
  const Case cases[] = {
      {0, 256},                     // no limit: the server's own bound
      {1048576, 256}, {1024, 256},  // the usual soft limit
      {256, 192},     {32, 16},    {2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(waiting_connection_capacity(c.descriptor_limit), c.capacity) << c.descriptor_limit;
  }
}

}  // namespace
}  // namespace tessaly
