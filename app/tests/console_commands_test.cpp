/*
 * Checks two helpers against expected values: run_payload, which turns optional command-line text
 * into the JSON a run starts with, and millis_text, which prints microseconds as milliseconds.
 */
#include "main/console_commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tessaly {
namespace {

using nlohmann::json;

// Builds valid JSON of an exact nesting depth: 2 gives [[]].
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(ConsoleCommands, RunPayloadIsTheDefaultOrderWhenAbsent) {
  EXPECT_EQ(run_payload(std::nullopt),
            json({{"amount", 5000}, {"customer", "Direct Run"}, {"source", "CLI"}}));
  // 5000 stays an integer, not 5000.0.
  EXPECT_TRUE(run_payload(std::nullopt)["amount"].is_number_integer());
}

TEST(ConsoleCommands, RunPayloadParsesOneJsonValueOrFallsBackToRaw) {
  struct Case {
    const char* name;
    std::string text;
    json expected;
  };
  // The 128 and 129 level rows sit on either side of the nesting limit. Past it, text that is
  // valid JSON still comes back whole under "raw".
  const Case cases[] = {
      {"object", R"({"amount": 10})", json({{"amount", 10}})},
      {"array", "[1,2]", json::array({1, 2})},
      {"scalar", "42", json(42)},
      {"string", R"("hi")", json("hi")},
      {"surrounding white space", " \n{\"a\":1}\t ", json({{"a", 1}})},
      {"128 levels", nested_arrays(128), json::parse(nested_arrays(128))},
      {"not json", "not json", json({{"raw", "not json"}})},
      {"empty", "", json({{"raw", ""}})},
      {"two values", "{} {}", json({{"raw", "{} {}"}})},
      {"trailing comma", "[1,]", json({{"raw", "[1,]"}})},
      {"129 levels", nested_arrays(129), json({{"raw", nested_arrays(129)}})},
      {"far too deep", nested_arrays(100000), json({{"raw", nested_arrays(100000)}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_payload(c.text), c.expected) << c.name;
  }
}

TEST(ConsoleCommands, MillisecondsUseTheShortestDecimalForm) {
  struct Case {
    std::uint64_t micros;
    const char* text;
  };
  // Zeros at the end of the fraction are dropped, so 1500 gives 1.5, while those of the whole part
  // stay, so 1000000 gives 1000.
  const Case cases[] = {
      {0, "0"},          {1, "0.001"},      {87, "0.087"},     {100, "0.1"},
      {999, "0.999"},    {1000, "1"},       {1500, "1.5"},     {2000, "2"},
      {12345, "12.345"}, {49999, "49.999"}, {1000000, "1000"}, {1234567, "1234.567"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(millis_text(c.micros), c.text) << c.micros << " microseconds";
  }
}

}  // namespace
}  // namespace tessaly
