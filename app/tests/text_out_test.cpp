#include "text/text_out.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace tessaly {
namespace {

// Pieces of every size the short copy handles in its own way (none, a few
// bytes, overlapping words of four and of eight, memcpy past sixteen), from
// every offset within a word, end up byte for byte as string appends put
// them, through the room growing many times over.
TEST(TextOut, WritesPiecesOfEverySizeAsAppendsWould) {
  std::string source;
  for (int i = 0; i < 64; ++i) source += static_cast<char>('A' + i % 58);

  std::string written = "start:";
  std::string expected = written;
  {
    TextOut out(written);
    for (std::size_t offset = 0; offset < 8; ++offset) {
      for (std::size_t size = 0; size <= 40; ++size) {
        const std::string_view piece = std::string_view(source).substr(offset, size);
        out.put(piece);
        out.put('|');
        expected.append(piece).push_back('|');
      }
    }
  }
  EXPECT_EQ(written, expected);
}

TEST(TextOut, GoesOnAfterFinishing) {
  std::string written;
  TextOut out(written);
  for (int i = 0; i < 1000; ++i) out.put('x');
  out.finish();
  std::string expected(1000, 'x');
  EXPECT_EQ(written, expected);
  out.put("yz");
  out.put('!');
  out.finish();
  expected.append("yz!");
  EXPECT_EQ(written, expected);
}

// No text grows past 256 MiB, in small pieces or in one: the writer throws
// and leaves what it had.
TEST(TextOut, RefusesToGrowPastTheMostAnyTextMayHold) {
  constexpr std::size_t kMost = 256 * 1024 * 1024;
  const std::string mebibyte(1024 * 1024, 'x');
  for (const bool in_small_pieces : {true, false}) {
    std::string written;
    TextOut out(written);
    if (in_small_pieces) {
      EXPECT_THROW(
          {
            for (std::size_t i = 0; i <= kMost; i += 4096) {
              std::memcpy(out.reserve(4096), mebibyte.data(), 4096);
              out.advance(4096);
            }
          },
          TextTooLong);
    } else {
      for (std::size_t i = 0; i < kMost / mebibyte.size(); ++i) out.put(mebibyte);
      EXPECT_THROW(out.put('x'), TextTooLong);
    }
    EXPECT_LE(out.size(), kMost);
  }
}

}  // namespace
}  // namespace tessaly
