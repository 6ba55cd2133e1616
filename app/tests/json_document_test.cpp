/*
 * Checks which texts parse_json_document takes as one JSON document, first with small samples,
 * then at the nesting limit and last against a directory of conformance files. Failure is an empty
 * result, so the tests only ask whether there is a value.
 */
#include "text/json_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace tessaly {
namespace {

// Builds arrays nested exactly `depth` deep; 2 gives "[[]]".
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonDocument, AcceptsOneDocumentSurroundedByWhiteSpace) {
  const auto parsed = parse_json_document(" \t\n{\"b\": [1, 2.5, \"x\"], \"a\": null}\r\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->dump(), R"({"a":null,"b":[1,2.5,"x"]})");
  EXPECT_EQ(parse_json_document("{\"k\":1,\"k\":2}")->dump(), R"({"k":2})");  // last value wins
}

TEST(JsonDocument, RejectsTrailingTextEmptyInputAndSyntaxErrors) {
  for (const char* text : {"", "   ", "{} {}", "{}x", "not json", "{\"a\":}", "[1,]", "'single'"}) {
    EXPECT_FALSE(parse_json_document(text)) << text;
  }
  // The explicit length keeps the zero byte and what follows it in the view; a plain literal would
  // end at "123", which is valid JSON.
  EXPECT_FALSE(parse_json_document(std::string_view("123\0garbage", 11)));
  EXPECT_FALSE(parse_json_document(std::string_view("{}\0", 3)));
}

TEST(JsonDocument, NestingLimitIsInclusive) {
  EXPECT_TRUE(parse_json_document(nested_arrays(kMaxJsonDepth)));
  EXPECT_FALSE(parse_json_document(nested_arrays(kMaxJsonDepth + 1)));
  EXPECT_FALSE(parse_json_document(std::string(100'000, '[')));
  // Two objects and one array make three levels; the number inside adds none.
  EXPECT_TRUE(parse_json_document(R"({"a":{"b":[1]}})", 3));
  EXPECT_FALSE(parse_json_document(R"({"a":{"b":[1]}})", 2));
}

// Public conformance cases: y_ must parse, n_ must be rejected; i_ may go
// either way but must not crash.
TEST(JsonDocument, FollowsTheJsonTestSuite) {
  const std::filesystem::path suite = JSON_TEST_SUITE_DIR;
  // Stops here if the directory is absent, since directory_iterator would throw on it.
  ASSERT_TRUE(std::filesystem::is_directory(suite)) << suite;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(suite)) {
    const std::string name = entry.path().filename().string();
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const auto parsed = parse_json_document(content.str());
    if (name.starts_with("y_")) {
      EXPECT_TRUE(parsed) << name;
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(parsed) << name;
    }
    ++checked;
  }
  // Keeps the test from passing on an empty or partial directory, where the loop checks little or
  // nothing.
  EXPECT_GT(checked, 300);
}

}  // namespace
}  // namespace tessaly
