/*
 * Drives the LineReader over in-memory sources that hand out their text in reads of a chosen size.
 * Calls to next() yield a line, an empty value at the end of input, or an error. The tests cover
 * how lines are split, where an error shows up, the length limit and how far the reader reads
 * ahead.
 */
#include "mcp/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_byte_streams.h"

namespace tessaly::mcp {
namespace {

using tessaly::testing::StringSource;

// Every line as text ("<too long>" for skipped ones), or "error: ..." last.
std::vector<std::string> all_lines(ByteSource& source) {
  // The error is looked at before the value, and both an error and the end of input stop the loop,
  // so an error can only be the last entry.
  LineReader reader(source);
  std::vector<std::string> lines;
  while (true) {
    auto next = reader.next();
    if (!next.ok()) {
      lines.push_back("error: " + next.error().message);
      return lines;
    }
    if (!next.value()) return lines;
    lines.push_back(next.value()->too_long ? "<too long>" : std::string(next.value()->text));
  }
}

TEST(LineReader, SplitsOnLfAndCrLfWhateverTheReadSizes) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  // Empty input has no line, but a lone LF makes one empty line. Text after the last LF is still a
  // line, and a CR there stays in it because no LF follows.
  const std::vector<Case> cases = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"last without line end", {"last without line end"}},
      {"a\n\n  \nb", {"a", "", "  ", "b"}},
      // Only one CR, and only before the LF, belongs to the line end.
      {"a\r\r\nb\rc\n", {"a\r", "b\rc"}},
      {"end\r", {"end\r"}},
      {"\n", {""}},
  };
  for (const Case& c : cases) {
    // Small reads split a line end in two: reads of 2 deliver "a\r\nb\r\n" as "a\r", "\nb" and
    // "\r\n".
    for (const std::size_t chunk : {1u, 2u, 3u, 4096u}) {
      StringSource source(c.input, chunk);
      EXPECT_EQ(all_lines(source), c.lines)
          << "input: " << ::testing::PrintToString(c.input) << ", reads of " << chunk;
    }
  }
}

TEST(LineReader, ReportsAReadErrorAfterTheLinesBeforeIt) {
  StringSource source("a\nb\n", 4096, std::errc::io_error);
  const auto lines = all_lines(source);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "b");
  // Only the prefix is checked, since the rest is the wording of the system error.
  EXPECT_TRUE(lines[2].starts_with("error: ")) << lines[2];
}

TEST(LineReader, SkipsLinesOverTheLimitAndGoesOn) {
  const std::string longest(kMaxLineBytes, 'x');
  for (const std::size_t chunk : {std::size_t{65536}, std::size_t{1000003}}) {
    // The first line has exactly the allowed length without its CR LF, the second is one byte
    // over.
    StringSource source(longest + "\r\n" + longest + "y\nnext\n" + longest + "z", chunk);
    LineReader reader(source);
    auto first = reader.next();
    ASSERT_TRUE(first.ok() && first.value());
    EXPECT_FALSE(first.value()->too_long);
    EXPECT_EQ(first.value()->text.size(), kMaxLineBytes);

    auto second = reader.next();
    ASSERT_TRUE(second.ok() && second.value());
    EXPECT_TRUE(second.value()->too_long);

    auto third = reader.next();
    ASSERT_TRUE(third.ok() && third.value());
    EXPECT_EQ(third.value()->text, "next");

    // The same for a last line without a line end.
    auto fourth = reader.next();
    ASSERT_TRUE(fourth.ok() && fourth.value());
    EXPECT_TRUE(fourth.value()->too_long);

    // The skipped rest of the last line must not come back as a line of its own.
    auto end = reader.next();
    ASSERT_TRUE(end.ok());
    EXPECT_FALSE(end.value());
  }
}

TEST(LineReader, ReadsNoFurtherThanOneChunkPastTheLineItReturns) {
  std::string backlog;
  for (int i = 0; i < 100000; ++i)
    backlog += R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
               "\n";
  // The source may hand out all 4.7 million bytes at once, so the bound checked below has to come
  // from the reader.
  StringSource source(backlog, backlog.size());
  LineReader reader(source);
  ASSERT_TRUE(reader.next().ok());
  EXPECT_LE(source.handed_out(), 64u * 1024u);
}

}  // namespace
}  // namespace tessaly::mcp
