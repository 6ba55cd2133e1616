/*
 * Feeds HTTP chunked bodies to ChunkedBody the way a connection would. Bytes are written into one
 * space of fixed size, decode() is told how many of them are in use, and the data ends up at the
 * front of that space with data_size() as its length. The decoder carries its progress from call
 * to call, so each body here gets a new one. The tests check the end state and the data for
 * different splits of the input, for a small space, and for bytes after the end.
 */
#include "ui/chunked_body.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

using State = ChunkedBody::State;

struct Decoded {
  State state;
  std::string data;
};

// Decodes `body` arriving in pieces of `piece` bytes into a space of
// `space_size`, as a connection's buffer would hold it.
Decoded decode_in_pieces(const std::string& body, std::size_t piece, std::size_t space_size) {
  std::string space(space_size, '\0');
  ChunkedBody chunked;
  std::size_t in_use = 0;
  State state = State::Incomplete;
  // Sending stops at the first state other than Incomplete, so the rest of a malformed or
  // oversized body never reaches the decoder.
  for (std::size_t sent = 0; sent < body.size() && state == State::Incomplete;) {
    const std::string part = body.substr(sent, std::min(piece, space_size - in_use));
    // A full space makes min() give 0 and the part empty; without this break the loop would never
    // advance.
    if (part.empty()) break;
    space.replace(in_use, part.size(), part);
    sent += part.size();
    state = chunked.decode(space, in_use + part.size());
    // The next piece goes right behind the data and overwrites used framing: "7\r\n{\"" leaves two
    // bytes of data, so the next piece starts at offset 2.
    in_use = chunked.data_size();
  }
  return {state, space.substr(0, chunked.data_size())};
}

TEST(ChunkedBody, TakesChunksApartHoweverTheyArrive) {
  struct Case {
    const char* name;
    std::string body;
    State state;
    std::string data;
  };
  const Case cases[] = {
      {"one chunk", "7\r\n{\"a\":1}\r\n0\r\n\r\n", State::Complete, "{\"a\":1}"},
      {"several, hex sizes in either case, leading zeros",
       "a\r\n0123456789\r\nA\r\nabcdefghij\r\n0001\r\n!\r\n0\r\n\r\n", State::Complete,
       "0123456789abcdefghij!"},
      {"extensions and spaces after the size", "2 ;name=value\r\n{}\r\n0;last\r\n\r\n",
       State::Complete, "{}"},
      {"trailers", "2\r\n{}\r\n0\r\nX-One: 1\r\nX-Two: 2\r\n\r\n", State::Complete, "{}"},
      {"no chunks at all", "0\r\n\r\n", State::Complete, ""},
      {"data holding CRLF", "4\r\n\r\n\r\n\r\n0\r\n\r\n", State::Complete, "\r\n\r\n"},
      {"not ended", "2\r\n{}\r\n", State::Incomplete, "{}"},
      {"trailers not ended", "2\r\n{}\r\n0\r\nX: 1\r\n", State::Incomplete, "{}"},
      {"no size", "\r\n{}\r\n0\r\n\r\n", State::Malformed, ""},
      {"not hex", "g\r\n", State::Malformed, ""},
      {"bare line feed after the size", "2\n{}\r\n0\r\n\r\n", State::Malformed, ""},
      {"data longer than its size", "1\r\n{}\r\n0\r\n\r\n", State::Malformed, "{"},
      {"bare line feed in a trailer", "0\r\nX: 1\n\r\n", State::Malformed, ""},
      {"a size line past the longest", "1;" + std::string(ChunkedBody::kLongestLine, 'x') + "\r\n",
       State::Malformed, ""},
      {"a chunk larger than the space", "fffff\r\n", State::TooLarge, ""},
      {"a size that would overflow", "ffffffffffffffffffffffff\r\n", State::TooLarge, ""},
  };
  for (const Case& c : cases) {
    // Pieces of one byte split every CRLF and size line, which a decoder must survive without
    // seeing the earlier bytes again.
    for (const std::size_t piece : {1u, 2u, 5u, 4096u}) {
      const Decoded decoded = decode_in_pieces(c.body, piece, 8192);
      EXPECT_EQ(decoded.state, c.state) << c.name << ", pieces of " << piece;
      EXPECT_EQ(decoded.data, c.data) << c.name << ", pieces of " << piece;
    }
  }
}

// The space limits the data, not the framing: chunks whose framing would
// not fit as sent still fit once taken apart.
TEST(ChunkedBody, OnlyTheDataCountsAgainstTheSpace) {
  std::string body;
  // Each chunk is 22 bytes for one byte of data, so 2205 bytes in all pass through a space of 128.
  for (int i = 0; i < 100; ++i) body += "1;padding-padding\r\nx\r\n";
  body += "0\r\n\r\n";
  const Decoded fits = decode_in_pieces(body, 512, 128);
  EXPECT_EQ(fits.state, State::Complete);
  EXPECT_EQ(fits.data, std::string(100, 'x'));

  // Hex 81 is 129, one byte more than the space holds.
  const Decoded too_much = decode_in_pieces("81\r\n" + std::string(129, 'x'), 512, 128);
  EXPECT_EQ(too_much.state, State::TooLarge);
}

TEST(ChunkedBody, NoticesBytesAfterTheBody) {
  std::string space(64, '\0');
  const std::string body = "2\r\n{}\r\n0\r\n\r\n";
  space.replace(0, body.size(), body);
  ChunkedBody exact;
  EXPECT_EQ(exact.decode(space, body.size()), State::Complete);
  EXPECT_FALSE(exact.bytes_follow());
  // The stray byte goes where a connection would put it, right behind the two bytes of data. The
  // state stays Complete; only bytes_follow() changes.
  space[exact.data_size()] = '\r';
  EXPECT_EQ(exact.decode(space, exact.data_size() + 1), State::Complete);
  EXPECT_TRUE(exact.bytes_follow()) << "a stray byte arriving later";

  // Decoding rewrote the space, so the raw body is put back for the new decoder.
  space.replace(0, body.size() + 2, body + "\r\n");
  ChunkedBody followed;
  EXPECT_EQ(followed.decode(space, body.size() + 2), State::Complete);
  EXPECT_TRUE(followed.bytes_follow());
}

}  // namespace
}  // namespace tessaly
