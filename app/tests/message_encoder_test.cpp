/*
 * Pins the exact bytes that replies are encoded to, and what happens to the buffers that hold
 * them. The short cases compare whole literal lines, newline included, so a change in member order
 * or spacing fails even where the JSON would still mean the same. Error texts are held against
 * nlohmann's own dump instead. A response is built as id, result and error, with empty braces for
 * the part it lacks.
 */
#include "mcp/message_encoder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/mcp_replies.h"

namespace tessaly::mcp {
namespace {

using nlohmann::json;

TEST(MessageEncoder, WritesTheEnvelopeInRecordOrderAndValuesSorted) {
  // The result is given with zeta first and b before a. It comes out sorted because nlohmann's
  // default object keeps its keys in order, while the envelope around it stays jsonrpc, id,
  // result.
  JsonRpcResponse success{json("req-1"), json{{"zeta", 1}, {"alpha", {{"b", 2}, {"a", 1}}}}, {}};
  EXPECT_EQ(encode_response(success),
            R"({"jsonrpc":"2.0","id":"req-1","result":{"alpha":{"a":1,"b":2},"zeta":1}})"
            "\n");

  // A null id is written as null, not left out, and error stands where result would.
  JsonRpcResponse failure{json(nullptr), {}, JsonRpcError{kMethodNotFound, "Method not found: x"}};
  EXPECT_EQ(encode_response(failure),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"Method not found: x"}})"
            "\n");
}

TEST(MessageEncoder, WritesAnEncodedResultAsItIs) {
  const std::string kept = encode_value(json{{"b", {1, 2}}, {"a", "x"}});
  EXPECT_EQ(kept, R"({"a":"x","b":[1,2]})");
  // EncodedJson marks the text as finished JSON. Passed as a plain string value, it would come out
  // quoted and escaped.
  EXPECT_EQ(encode_response({json(2), EncodedJson{kept}, {}}),
            R"({"jsonrpc":"2.0","id":2,"result":{"a":"x","b":[1,2]}})"
            "\n");
}

TEST(MessageEncoder, WritesTheParseErrorReplyWithItsOwnMemberOrder) {
  // The members are sorted here, error before id before jsonrpc, unlike in encode_response. The
  // caller passes only the detail, and the encoder puts "Parse error: " before it.
  EXPECT_EQ(
      encode_parse_error("missing field `jsonrpc` at line 1 column 2"),
      R"({"error":{"code":-32700,"message":"Parse error: missing field `jsonrpc` at line 1 column 2"},"id":null,"jsonrpc":"2.0"})"
      "\n");
}

// Error texts often quote what they found; they come out as a value tree of
// the reply would be written, escapes and replaced bytes included.
TEST(MessageEncoder, WritesErrorTextsAsTheirValueTreesWouldBe) {
  for (const std::string message :
       {"", "quote \" backslash \\", "line\nend \x01", "\xC3\xA9 \xE2\x80\xA8", "bad \xFF"}) {
    SCOPED_TRACE(message);
    const json error = {{"code", kInternalError}, {"message", message}};
    // The replace handler writes U+FFFD for a byte that is not UTF-8; with the default strict
    // handler dump would throw on "bad \xFF".
    const auto written = [](const json& value) {
      return value.dump(-1, ' ', false, json::error_handler_t::replace);
    };
    EXPECT_EQ(
        encode_parse_error(message),
        written({{"jsonrpc", "2.0"},
                 {"id", nullptr},
                 {"error", {{"code", kParseError}, {"message", "Parse error: " + message}}}}) +
            "\n");
    // Only the error object is dumped as a tree: dumping the whole reply would sort error ahead of
    // id and lose the envelope's order.
    EXPECT_EQ(encode_response({json(7), {}, JsonRpcError{kInternalError, message}}),
              R"({"jsonrpc":"2.0","id":7,"error":)" + written(error) + "}\n");
  }
}

TEST(MessageEncoder, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string text;
    std::string written;
  };
  // The control character case gives its length, 3, because a string made from the bare literal
  // would end at its leading NUL.
  const Case cases[] = {
      {"quote \" backslash \\ slash /", R"("quote \" backslash \\ slash /")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x1b[0m", R"("\u001b[0m")"},
      {"del \x7f stays", "\"del \x7f stays\""},
      {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8",
       "\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8\""},
      // Bytes that are not UTF-8 cannot make writing fail.
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  for (const Case& c : cases) {
    const JsonRpcResponse response{json(1), json(c.text), {}};
    EXPECT_EQ(encode_response(response), R"({"jsonrpc":"2.0","id":1,"result":)" + c.written + "}\n")
        << ::testing::PrintToString(c.text);
  }
}

TEST(MessageEncoder, WritesALongToolTextAsAShortOne) {
  // Short texts are copied onto the line; one past kKeptReplyBytes becomes
  // the line where it lies. Either way after what the line held.
  for (const std::size_t items : {10u, 300'000u}) {
    ToolTextWriter output;
    output.write(nlohmann::json(std::vector<std::string>(items, "an \"item\"")));
    // Copied before append_response runs, since that call takes a long text out of the writer and
    // leaves output.text() empty.
    const std::string escaped(output.text().escaped);
    std::string line = "earlier text\n";
    append_response(line, {nlohmann::json(3), JsonRpcResult(output.text()), {}});
    EXPECT_EQ(line, R"(earlier text
{"jsonrpc":"2.0","id":3,"result":{"content":[{"text":")" +
                        escaped +
                        R"(","type":"text"}]}})"
                        "\n")
        << items << " items";
    // Keeps the two sizes on either side of kKeptReplyBytes, so raising that constant past the
    // long text fails here and does not quietly drop the uncopied path from the test.
    EXPECT_EQ(escaped.size() > kKeptReplyBytes, items > 10);
    // A long text was not copied: the writer's buffer holds none of it now.
    EXPECT_EQ(output.text().escaped.empty(), items > 10) << items << " items";
  }
}

TEST(MessageEncoder, AKeptBufferGivesBackTheRoomOfAnExceptionallyLongReply) {
  std::string usual;
  usual.reserve(kReplyReserveBytes);
  usual.assign(1000, 'x');
  empty_kept_buffer(usual);
  EXPECT_TRUE(usual.empty());
  EXPECT_GE(usual.capacity(), kReplyReserveBytes) << "the usual room is kept";

  // One byte past the limit is enough for the buffer to give up its room. What it has afterwards
  // must still hold a usual reply, so kKeptReplyBytes has to stay above kReplyReserveBytes.
  std::string long_reply(kKeptReplyBytes + 1, 'x');
  empty_kept_buffer(long_reply);
  EXPECT_TRUE(long_reply.empty());
  EXPECT_GE(long_reply.capacity(), kReplyReserveBytes);
  EXPECT_LT(long_reply.capacity(), kKeptReplyBytes);
}

TEST(MessageEncoder, WritesNumbersAsJsonDoes) {
  // 18446744073709551615 is the largest unsigned 64-bit value, which neither a signed integer nor
  // a double can hold exactly. 120.0 keeps its ".0", so it reads back as a floating-point number.
  const JsonRpcResponse response{json(-7), json::array({0.5, 120.0, 18446744073709551615u}), {}};
  EXPECT_EQ(encode_response(response),
            R"({"jsonrpc":"2.0","id":-7,"result":[0.5,120.0,18446744073709551615]})"
            "\n");
}

}  // namespace
}  // namespace tessaly::mcp
