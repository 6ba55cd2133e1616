#include "main/suggestion.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>

namespace tessaly {
namespace {

constexpr std::array<std::string_view, 8> kSubcommands{"ui",   "run", "daemon", "sort",
                                                       "cron", "mcp", "test",   "help"};

TEST(Suggestion, NamesTheClosestCandidateOnlyWhenItIsClose) {
  struct Case {
    std::string_view typed;
    std::optional<std::string_view> expected;
  };
  const Case cases[] = {
      {"dameon", "daemon"},  // two neighbours swapped
      {"deamon", "daemon"},
      {"demon", "daemon"},  // a letter dropped
      {"daemons", "daemon"},
      {"DAEMON", "daemon"},  // case does not count
      {"RUN", "run"},
      {"rnu", "run"},
      {"mpc", "mcp"},
      {"tset", "test"},
      {"corn", "cron"},
      {"srot", "sort"},
      {"iu", "ui"},
      {"u", "ui"},
      {"daemno", "daemon"},
      {"dmn", std::nullopt},  // three edits from "daemon": too far
      {"xy", std::nullopt},   // every letter of "ui" changed
      {"nope", std::nullopt},
      {"", std::nullopt},
      {"deploy", std::nullopt},
      {"\xff\xfe", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(suggestion::closest(c.typed, kSubcommands), c.expected) << c.typed;
  }
}

TEST(Suggestion, PrefersTheCloserCandidateThenTheEarlierOne) {
  constexpr std::array<std::string_view, 3> names{"port", "part", "pert"};
  EXPECT_EQ(suggestion::closest("prot", names), "port");  // one swap beats two changes
  EXPECT_EQ(suggestion::closest("pirt", names), "port");  // a tie: the first
  EXPECT_EQ(suggestion::closest("pert", names), "pert");  // an exact match
  EXPECT_EQ(suggestion::closest("port", std::span<const std::string_view>{}), std::nullopt);
}

}  // namespace
}  // namespace tessaly
