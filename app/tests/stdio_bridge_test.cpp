/*
 * Feeds lines of JSON-RPC to run_stdio_bridge from an in-memory source and compares what reaches
 * an in-memory sink, byte for byte. Most tests go through the fixture's serve(), which also
 * requires a successful end; those about failures or write counts build the source and sink
 * themselves. Bad lines are followed by a ping, whose reply shows that the bridge went on.
 * Failures of the streams themselves end the run with their error.
 */
#include "mcp/stdio_bridge.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "mcp/line_reader.h"
#include "support/fake_byte_streams.h"

namespace tessaly {
namespace {

using testing::StringSink;
using testing::StringSource;

// No newline here, unlike kPong: tests add it where they want the line ended, and leave it off to
// check a last line without one.
constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr std::string_view kPong = R"({"jsonrpc":"2.0","id":1,"result":{}})"
                                   "\n";

// The parts joined (GCC 12 warns wrongly about chains of operator+).
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (const std::string_view part : parts) joined += part;
  return joined;
}

// The keys stand in a different order from ordinary replies, and the comparison is textual, so the
// order matters. The description is pasted in unescaped and must need no JSON escaping.
std::string parse_error(std::string_view description) {
  return cat({R"({"error":{"code":-32700,"message":"Parse error: )", description,
              R"("},"id":null,"jsonrpc":"2.0"})"
              "\n"});
}

class StdioBridgeTest : public ::testing::Test {
 protected:
  // Everything the bridge writes for `input`, which must end in success.
  std::string serve(std::string input, std::size_t chunk = 4096) {
    StringSource source(std::move(input), chunk);
    StringSink sink;
    const Status status = run_stdio_bridge(engine_, source, sink);
    EXPECT_TRUE(status.ok()) << status.error().message;
    return sink.written();
  }

  EngineHandle engine_ = assemble_engine();
};

TEST_F(StdioBridgeTest, AnswersLinesInOrderAndNotificationsNotAtAll) {
  // Three of these lines get replies. The tools/call has no id and so counts as a notification,
  // and the blank lines are skipped. The last line is a request in array form whose id is null: a
  // null id is answered, a missing one is not.
  const std::string input = cat({
      R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"
      "\n",
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n",
      R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"corvane_status"}})"
      "\n",
      "\n \t \n",
      R"({"jsonrpc":"2.0","id":"b","method":"nope"})"
      "\r\n",
      R"(["2.0",null,"ping",null])",
  });
  const std::string expected = cat({
      R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"tessaly-corvane-mcp","version":"1.0.0"}}})"
      "\n",
      R"({"jsonrpc":"2.0","id":"b","error":{"code":-32601,"message":"Method not found: nope"}})"
      "\n",
      R"({"jsonrpc":"2.0","id":null,"result":{}})"
      "\n",
  });
  // Reads of 1 split each line, even between "\r" and "\n"; 4096 takes the whole input at once.
  // Replies must not depend on where reads fall.
  for (const std::size_t chunk : {1u, 7u, 4096u}) {
    EXPECT_EQ(serve(input, chunk), expected) << "reads of " << chunk;
  }
}

TEST_F(StdioBridgeTest, AnswersUndecodableLinesAndGoesOn) {
  EXPECT_EQ(serve(cat({"{}\n", kPing, "\n"})),
            cat({parse_error("missing field `jsonrpc` at line 1 column 2"), kPong}));
  EXPECT_EQ(serve(cat({"{\"jsonrpc\":\"2.0\",\"method\":\"\xFF\"}\n", kPing, "\n"})),
            cat({parse_error("stream did not contain valid UTF-8"), kPong}));
  // kPing is 40 bytes long, so the second one on the same line starts at column 41. Neither of the
  // two is answered; the whole line gets one error.
  EXPECT_EQ(serve(cat({kPing, kPing, "\n", kPing})),
            cat({parse_error("trailing characters at line 1 column 41"), kPong}));
}

TEST_F(StdioBridgeTest, SkipsAnOverlongLineWithAParseErrorAndGoesOn) {
  // The filler alone is as long as the limit, so the text around it takes the line over. The rest
  // of the line must be dropped up to its newline, or it would produce further errors.
  const std::string huge = cat({R"({"jsonrpc":"2.0","id":1,"method":"ping","params":")",
                                std::string(mcp::kMaxLineBytes, 'x'), "\"}\n", kPing, "\n"});
  EXPECT_EQ(serve(huge, 65536), cat({parse_error("request line too long"), kPong}));
}

TEST_F(StdioBridgeTest, RefusesALineOfTooManySmallValuesAsTooLongAndGoesOn) {
  // Some 1,400,000 empty objects: 3 bytes of text each, about 100 as trees.
  std::string many =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"corvane_run_workflow","arguments":{"workflow_id":"recipe_kb1_corvane","payload":{"items":[{})";
  while (many.size() < 4 * 1024 * 1024) many += ",{}";
  // The closing brackets make the line well-formed JSON, so the refusal is due to its size and not
  // its syntax.
  EXPECT_EQ(serve(cat({many, "]}}}}\n", kPing, "\n"}), 65536),
            cat({parse_error("request line too long"), kPong}));
}

TEST_F(StdioBridgeTest, WritesAndFlushesEachReplyOnItsOwn) {
  StringSource source(cat({kPing, "\n", kPing, "\n", kPing}));
  StringSink sink;
  ASSERT_TRUE(run_stdio_bridge(engine_, source, sink).ok());
  // One write per reply: gathering replies would give fewer, and a client that waits for each
  // answer before sending more would stall.
  EXPECT_EQ(sink.writes(), 3u);
}

TEST_F(StdioBridgeTest, StopsWithTheErrorWhenWritingFails) {
  StringSource source(cat({kPing, "\n", kPing, "\n", kPing, "\n"}));
  // The first reply uses up the one allowed write, the second fails, and the third request gets no
  // reply.
  StringSink sink(/*writes_allowed=*/1);
  const Status status = run_stdio_bridge(engine_, source, sink);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, std::make_error_code(std::errc::broken_pipe).message());
  EXPECT_EQ(sink.written(), kPong);
}

TEST_F(StdioBridgeTest, StopsWithTheErrorWhenReadingFails) {
  // The source hands over the complete line before it fails, so that request is still answered and
  // the error is reported afterwards.
  StringSource source(cat({kPing, "\n"}), 4096, std::errc::io_error);
  StringSink sink;
  const Status status = run_stdio_bridge(engine_, source, sink);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, std::make_error_code(std::errc::io_error).message());
  EXPECT_EQ(sink.written(), kPong);
}

TEST_F(StdioBridgeTest, EndsWithSuccessOnEmptyInput) { EXPECT_EQ(serve(""), ""); }

}  // namespace
}  // namespace tessaly
