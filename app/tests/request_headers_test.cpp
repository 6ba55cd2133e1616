#include "ui/request_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessaly {
namespace {

std::vector<std::string_view> header_values(std::string_view request, std::string_view name) {
  std::vector<std::string_view> values;
  for_each_header(request, [&](std::string_view header, std::string_view value) {
    if (equals_ignoring_case(header, name)) values.push_back(value);
  });
  return values;
}

TEST(RequestHeaders, FindsHeadersByNameWithoutRegardToCaseUpToTheBlankLine) {
  constexpr std::string_view request =
      "POST /x HTTP/1.1\r\n"
      "host: localhost:7474\r\n"
      "X-Empty:\r\n"
      "ORIGIN :  http://localhost \t\r\n"
      "Host: second\r\n"
      "\r\n"
      "Host: in-the-body\r\n";
  EXPECT_EQ(header_values(request, "Host"),
            (std::vector<std::string_view>{"localhost:7474", "second"}));
  EXPECT_EQ(header_values(request, "origin"), (std::vector<std::string_view>{"http://localhost"}));
  EXPECT_EQ(header_values(request, "x-empty"), (std::vector<std::string_view>{""}));
  EXPECT_TRUE(header_values(request, "Content-Length").empty());
  // The request line is never a header, even with a colon in it.
  EXPECT_TRUE(header_values("Host: x\r\n\r\n", "Host").empty());
}

// Every text of up to seven bytes from "\r", "\n" and "a", searched from
// every offset, agrees with a plain search for the separator.
TEST(RequestHeaders, FindsTheHeaderBlockEndFromAnyOffsetAsAPlainSearchDoes) {
  constexpr std::string_view kAlphabet = "\r\na";
  constexpr std::size_t kLongest = 7;
  std::vector<std::string> texts = {""};
  for (std::size_t at = 0; at < texts.size(); ++at) {
    if (texts[at].size() == kLongest) continue;
    for (const char c : kAlphabet) texts.push_back(texts[at] + c);
  }
  for (const std::string& text : texts) {
    for (std::size_t from = 0; from <= text.size() + 1; ++from) {
      const std::size_t plain = std::string_view(text).find(kHeaderBlockEnd, from);
      const auto found = header_block_end(text, from);
      ASSERT_EQ(found.value_or(std::string_view::npos), plain)
          << "text " << testing::PrintToString(text) << " from " << from;
    }
  }
}

}  // namespace
}  // namespace tessaly
