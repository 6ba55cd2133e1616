#include "ui/outgoing_reply.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ui/request_answer.h"

namespace tessaly {
namespace {

std::shared_ptr<const PieceText> pieces_of(
    const std::vector<std::shared_ptr<const std::string>>& texts) {
  auto text = std::make_shared<PieceText>();
  text->append_fixed("[");
  for (const auto& kept : texts) {
    if (&kept != &texts.front()) text->append_fixed(",");
    text->append_kept(kept);
  }
  text->append_fixed("]");
  return text;
}

// Sends `reply` in steps of `step` bytes, at most `width` slices at a time,
// and gives back what went out.
std::string sent_in_steps(const HudReply& reply, std::size_t step, std::size_t width) {
  OutgoingReply outgoing(reply);
  std::string sent;
  std::array<std::string_view, 8> slices;
  while (!outgoing.done()) {
    const std::size_t count = outgoing.next_slices(std::span(slices).first(width));
    std::size_t taken = 0;
    for (std::size_t i = 0; i < count && taken < step; ++i) {
      const std::string_view slice = slices[i].substr(0, step - taken);
      sent += slice;
      taken += slice.size();
    }
    outgoing.advance(taken);
  }
  return sent;
}

// Whatever the socket takes at a time, the bytes that go out are the
// reply's: its head, then its body's pieces in order.
TEST(OutgoingReply, SendsTheHeadThenEveryPieceInOrder) {
  const auto a = std::make_shared<const std::string>(R"({"a":1})");
  const auto b = std::make_shared<const std::string>(R"({"b":22})");
  const HudReply replies[] = {
      HudResponse{HttpStatus::Ok, kJsonContentType, ReplyBody(pieces_of({a, b, a}))},
      HudResponse{HttpStatus::Ok, kJsonContentType, ReplyBody(a)},
      HudResponse{HttpStatus::Ok, kHtmlContentType, std::string("<p>hi</p>")},
      HudResponse{HttpStatus::Ok, kJsonContentType, std::string()},
      PreflightReply{},
  };
  for (const HudReply& reply : replies) {
    const std::string whole = reply_bytes(reply);
    for (const std::size_t step : {1u, 3u, 7u, 100u, 100000u}) {
      for (const std::size_t width : {1u, 2u, 8u}) {
        EXPECT_EQ(sent_in_steps(reply, step, width), whole) << step << " " << width;
      }
    }
    EXPECT_EQ(OutgoingReply(reply, 5).remaining(), whole.size() - 5);
    EXPECT_TRUE(OutgoingReply(reply, whole.size()).done());
  }
}

// A shared body goes out from the text its store keeps, not from a copy.
TEST(OutgoingReply, SlicesViewTheKeptTexts) {
  const auto kept = std::make_shared<const std::string>("[1,2]");
  for (const HudReply& reply :
       {HudReply(HudResponse{HttpStatus::Ok, kJsonContentType, ReplyBody(kept)}),
        HudReply(HudResponse{HttpStatus::Ok, kJsonContentType, ReplyBody(pieces_of({kept}))})}) {
    OutgoingReply outgoing(reply);
    std::array<std::string_view, 8> slices;
    const std::size_t count = outgoing.next_slices(slices);
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) found = found || slices[i].data() == kept->data();
    EXPECT_TRUE(found);
  }
}

}  // namespace
}  // namespace tessaly
