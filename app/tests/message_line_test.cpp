/*
 * Sends single message lines to an engine through answer_message_line and compares the reply text.
 * Blank lines and notifications get no reply, requests get one, and text that is not valid UTF-8
 * or not JSON gets a parse error with a null id.
 */
#include "mcp/message_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_test_suite.h"
#include "support/mcp_replies.h"
#include "text/utf8_text.h"

namespace tessaly::mcp {
namespace {

// Stands for an empty result, and cannot be mistaken for a reply because replies are JSON objects
// ending in a newline.
const std::string kNoReply = "<no reply>";

// The description goes in without escaping, so it must hold no quotes, backslashes or control
// characters.
std::string parse_error(std::string_view description) {
  std::string line = R"({"error":{"code":-32700,"message":"Parse error: )";
  line += description;
  line += R"("},"id":null,"jsonrpc":"2.0"})";
  line += '\n';
  return line;
}

// GoogleTest builds a new fixture for each test, so the lines of one test share an engine but the
// tests do not.
class MessageLineTest : public ::testing::Test {
 protected:
  std::string answer(std::string_view line) {
    return answer_message_line(engine_, line).value_or(kNoReply);
  }

  EngineHandle engine_ = assemble_engine();
};

TEST_F(MessageLineTest, AnswersRequestsButNotBlankLinesOrNotifications) {
  struct Case {
    std::string line;
    std::string reply;
  };
  // A message without an id is a notification and stays unanswered, even a tools/call. The
  // no-break space makes a line blank when it stands alone, but JSON does not count it as white
  // space, so before "{}" it is the error at column 1.
  const std::vector<Case> cases = {
      {"", kNoReply},
      {" \t \v\f", kNoReply},
      {"\xC2\xA0\xE3\x80\x80", kNoReply},  // no-break and ideographic spaces
      {R"({"jsonrpc":"2.0","method":"ping"})", kNoReply},
      {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"corvane_nope"}})", kNoReply},
      {R"({"jsonrpc":"2.0","id":5,"method":"ping"})", R"({"jsonrpc":"2.0","id":5,"result":{}})"
                                                      "\n"},
      // The whole line is decoded, not a trimmed copy.
      {"\xC2\xA0{}", parse_error("expected value at line 1 column 1")},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xE9t\xE9\"}",
       parse_error("stream did not contain valid UTF-8")},
      {"\xFF", parse_error("stream did not contain valid UTF-8")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer(c.line), c.reply) << ::testing::PrintToString(c.line);
  }
}

TEST_F(MessageLineTest, AnswersEveryMalformedJsonTextWithAParseError) {
  std::size_t checked = 0;
  // Here `testing` is tessaly::testing, which hides GoogleTest's namespace; that one needs the
  // leading colons.
  for (const auto& file : testing::json_suite_files("n_")) {
    const std::string text = testing::read_file(file);
    const std::string reply = answer(text);
    // An empty or all-space line is not JSON, but it is skipped, not answered.
    if (is_valid_utf8(text) && is_blank(text)) {
      EXPECT_EQ(reply, kNoReply) << file.filename();
      continue;
    }
    EXPECT_TRUE(reply.starts_with(R"({"error":{"code":-32700,"message":"Parse error: )"))
        << file.filename() << ": " << reply;
    EXPECT_TRUE(reply.ends_with(R"(},"id":null,"jsonrpc":"2.0"})"
                                "\n"))
        << file.filename() << ": " << reply;
    ++checked;
  }
  // Only answered files are counted, so a missing suite fails the test.
  EXPECT_GT(checked, 180u);
}

}  // namespace
}  // namespace tessaly::mcp
