#include "text/json_tree_size.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessaly {
namespace {

using nlohmann::json;

json tree_of(const std::string& text) { return json::parse(text); }

std::string repeated(const std::string& item, int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += (i ? "," : "") + item;
  return text + "]";
}

TEST(JsonTreeSize, CountsEachKindOfValue) {
  using Cost = JsonTreeCost;
  EXPECT_EQ(json_tree_bytes(json(nullptr)), Cost::kValue);
  EXPECT_EQ(json_tree_bytes(json(42)), Cost::kValue);
  EXPECT_EQ(json_tree_bytes(json("short")), Cost::kValue + Cost::kString);
  EXPECT_EQ(json_tree_bytes(json(std::string(100, 'x'))),
            Cost::kValue + Cost::kString + Cost::text_bytes(100));
  EXPECT_EQ(json_tree_bytes(json::array({1, 2})), Cost::kValue + Cost::kArray + 2 * Cost::kElement);
  EXPECT_EQ(json_tree_bytes(json{{"a", 1}}), Cost::kValue + Cost::kObject + Cost::kMember);
  EXPECT_EQ(json_tree_bytes(json::array()), Cost::kValue + Cost::kArray);
}

#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__aarch64__))
// The estimate against what the C library really hands out for the tree.
TEST(JsonTreeSize, MatchesTheHeapTheTreeHolds) {
  // The shapes that cost the most per byte of text, and an ordinary one.
  const std::string shapes[] = {
      repeated("{}", 20'000),
      repeated("[]", 20'000),
      repeated("0", 20'000),
      repeated(R"("a string of more than fifteen bytes")", 5'000),
      repeated(R"({"amount":2500,"customer":"Tessaly Enterprise","tags":["a","b"]})", 5'000),
  };
  for (const std::string& text : shapes) {
    const std::size_t before = mallinfo2().uordblks;
    auto tree = std::make_unique<json>(tree_of(text));
    const std::size_t held = mallinfo2().uordblks - before;
    const double estimate = static_cast<double>(json_tree_bytes(*tree));
    // Arrays grow by doubling, so an estimate may be above by up to a
    // quarter, and should never be far below.
    const double ratio = estimate / static_cast<double>(held);
    EXPECT_GE(ratio, 0.95) << text.substr(0, 40);
    EXPECT_LE(ratio, 1.3) << text.substr(0, 40);
  }
}
#endif

}  // namespace
}  // namespace tessaly
