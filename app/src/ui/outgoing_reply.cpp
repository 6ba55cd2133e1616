/*
 * Walks a reply with a cursor, piece_ and offset_, while remaining_ counts the bytes left. A
 * sender takes views from next_slices, sends them and reports the accepted count to advance.
 * Asking for slices moves nothing, so a partial send simply resumes at the cursor.
 */
#include "ui/outgoing_reply.h"

#include <algorithm>
#include <variant>

namespace tessaly {

OutgoingReply::OutgoingReply(const HudReply& reply, std::size_t already_sent) {
  if (const auto* response = std::get_if<HudResponse>(&reply)) {
    head_ = response_head(*response);
    body_ = &response->body;
  } else {
    head_ = kPreflightReply;
  }
  remaining_ = head_.size() + (body_ ? body_->size() : 0);
  // Must follow the line that sets remaining_, because advance takes no more than that.
  advance(already_sent);
}

OutgoingReply::OutgoingReply(std::string_view fixed) : head_(fixed), remaining_(fixed.size()) {}

std::size_t OutgoingReply::piece_count() const { return 1 + (body_ ? body_->piece_count() : 0); }

std::string_view OutgoingReply::piece(std::size_t index) const {
  return index == 0 ? std::string_view(head_) : body_->piece(index - 1);
}

std::size_t OutgoingReply::next_slices(std::span<std::string_view> into) const {
  std::size_t filled = 0;
  for (std::size_t index = piece_; index < piece_count() && filled < into.size(); ++index) {
    into[filled++] = piece(index).substr(index == piece_ ? offset_ : 0);
  }
  return filled;
}

// With a 100-byte head and a 50-byte piece, advance(120) uses up the head and leaves piece_ at 1,
// offset_ at 20 and remaining_ at 30.
void OutgoingReply::advance(std::size_t bytes) {
  bytes = std::min(bytes, remaining_);
  remaining_ -= bytes;
  while (bytes > 0) {
    const std::size_t left_in_piece = piece(piece_).size() - offset_;
    if (bytes < left_in_piece) {
      offset_ += bytes;
      return;
    }
    bytes -= left_in_piece;
    ++piece_;
    offset_ = 0;
  }
  // Past the last byte of a piece: move on so that next_slices starts clean.
  while (piece_ < piece_count() && offset_ == piece(piece_).size()) {
    ++piece_;
    offset_ = 0;
  }
}

}  // namespace tessaly
