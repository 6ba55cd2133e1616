/*
 * Checks the shape of generated ids and that a long run of them holds no duplicate.
 */
#include "support/generated_id.h"

#include <gtest/gtest.h>

#include <set>

namespace workflow_engine {
namespace {

TEST(GeneratedId, IsPrefixPlusLowerHexVersion4Uuid) {
  for (const char* prefix : {"exec_", "evt_"}) {
    const std::string id = make_generated_id(prefix);
    const std::string prefix_text(prefix);
    // Stops on a wrong length, since the digit lookups below need all 32 digits.
    ASSERT_EQ(id.size(), prefix_text.size() + 32) << id;
    EXPECT_EQ(id.substr(0, prefix_text.size()), prefix_text);
    const std::string hex = id.substr(prefix_text.size());
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    // At two digits per byte, byte 6 starts at digit 12, and its high half is the version.
    EXPECT_EQ(hex[12], '4') << "version nibble of " << id;
    // Byte 8 starts at digit 16; its top bits are 10, leaving 1000 to 1011, that is 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(hex[16]), std::string::npos) << "variant of " << id;
  }
}

TEST(GeneratedId, DoesNotRepeat) {
  std::set<std::string> seen;
  // A 512-byte batch serves 32 ids, so this loop also crosses over 300 refills.
  for (int i = 0; i < 10'000; ++i) seen.insert(make_generated_id("evt_"));
  EXPECT_EQ(seen.size(), 10'000u);
}

}  // namespace
}  // namespace workflow_engine
