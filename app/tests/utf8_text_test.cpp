#include "text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly {
namespace {

TEST(Utf8Text, AcceptsWellFormedUtf8Only) {
  struct Case {
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"plain ascii {}", true},
      {"\xC3\xA9t\xC3\xA9", true},  // été
      {"\xE2\x82\xAC", true},       // U+20AC
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xFF", false},              // never a UTF-8 byte
      {"\x80", false},              // stray continuation byte
      {"\xC3", false},              // truncated
      {"\xE2\x82", false},          // truncated
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"ok \xC3\x28 then", false},  // bad continuation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << "text bytes: " << ::testing::PrintToString(c.text);
  }
}

TEST(Utf8Text, TreatsUnicodeWhiteSpaceAsBlank) {
  for (const std::string blank :
       {"", " ", "\t \t", "\v\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE2\x80\x80\xE2\x80\x8A",
        "\xE2\x80\xA8\xE2\x80\xA9", "\xE3\x80\x80 "}) {
    EXPECT_TRUE(is_blank(blank)) << ::testing::PrintToString(blank);
  }
  // Zero-width space and the byte-order mark are not white space.
  for (const std::string& text : std::vector<std::string>{" x ", "{}", "\xE2\x80\x8B",
                                                          "\xEF\xBB\xBF", std::string(" \0 ", 3)}) {
    EXPECT_FALSE(is_blank(text)) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace tessaly
