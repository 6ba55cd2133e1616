/*
 * Runs the same values through the JSON member lookups, which must agree on when a member is
 * there. Each row gives the value and what each lookup returns, with the fallbacks "default",
 * "fallback" and -1 marking a miss.
 */
#include "text/json_member.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tessaly {
namespace {

using nlohmann::json;

TEST(JsonMember, TakesTheMemberOnlyFromAnObjectThatHasItWithTheRightKind) {
  struct Case {
    const char* name;
    json value;
    const char* member;         // as member_or gives it
    const char* string_member;  // as string_member_or gives it
    double number_member;       // as number_member_or gives it
  };
  // A null member counts as present for member_or, which returns null, yet the typed lookups fall
  // back because its kind is wrong. An array holding the text "key" has no member of that name.
  const Case cases[] = {
      {"string member", {{"key", "text"}}, R"("text")", "text", -1},
      {"number member", {{"key", 2.5}}, "2.5", "fallback", 2.5},
      {"integer member", {{"key", 7}}, "7", "fallback", 7},
      {"null member is present", {{"key", nullptr}}, "null", "fallback", -1},
      {"object member", {{"key", {{"a", 1}}}}, R"({"a":1})", "fallback", -1},
      {"missing member", {{"other", 1}}, R"("default")", "fallback", -1},
      {"array, not an object", json::array({"key"}), R"("default")", "fallback", -1},
      {"string, not an object", "key", R"("default")", "fallback", -1},
      {"null, not an object", nullptr, R"("default")", "fallback", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(member_or(c.value, "key", "default").dump(), c.member) << c.name;
    // The form a caller moves the member out through finds the same.
    json movable = c.value;
    // The pointer leads into `movable`, so that copy has to stay alive while `found` is used.
    const json* found = find_member(movable, "key");
    EXPECT_EQ(found != nullptr ? found->dump() : R"("default")", c.member) << c.name;
    EXPECT_EQ(string_member_or(c.value, "key", "fallback"), c.string_member) << c.name;
    EXPECT_EQ(number_member_or(c.value, "key", -1), c.number_member) << c.name;
    // Wrapping in std::string makes this compare text, not addresses. Presence can be read off the
    // expected text because no row stores "default" under "key".
    EXPECT_EQ(find_member(c.value, "key") != nullptr, std::string(c.member) != R"("default")")
        << c.name;
  }
}

}  // namespace
}  // namespace tessaly
