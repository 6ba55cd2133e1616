#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ui/hud_response.h"

namespace tessaly {

// The bytes of one reply still to be sent, in order: the head, then the
// body's pieces, taken from the front as the socket accepts them. Views
// into the reply, which must outlive it.
class OutgoingReply {
 public:
  // The reply with its first `already_sent` bytes taken.
  explicit OutgoingReply(const HudReply& reply, std::size_t already_sent = 0);
  // A fixed text, such as an interim reply.
  explicit OutgoingReply(std::string_view fixed);

  bool done() const { return remaining_ == 0; }
  std::size_t remaining() const { return remaining_; }

  // Fills `into` with the next unsent slices (the first perhaps the tail of
  // a piece) and returns how many it filled: all that remain, or as many
  // as fit.
  std::size_t next_slices(std::span<std::string_view> into) const;

  // Takes `bytes` more from the front (at most what remains).
  void advance(std::size_t bytes);

 private:
  // Piece 0 is the head; piece i + 1 is the body's piece i.
  std::size_t piece_count() const;
  std::string_view piece(std::size_t index) const;

  std::string head_;
  const ReplyBody* body_ = nullptr;  // none for the preflight reply
  std::size_t piece_ = 0;            // the first piece not wholly sent
  std::size_t offset_ = 0;           // bytes of it already sent
  std::size_t remaining_ = 0;
};

}  // namespace tessaly
