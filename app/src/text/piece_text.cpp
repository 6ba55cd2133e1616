/*
 * Collects views of texts in order, with a running byte count so that joined() can reserve once.
 */
#include "text/piece_text.h"

#include <utility>

namespace tessaly {

void PieceText::append_fixed(std::string_view text) {
  if (text.empty()) return;
  pieces_.push_back(text);
  size_ += text.size();
}

void PieceText::append_kept(std::shared_ptr<const std::string> text) {
  if (text->empty()) return;
  pieces_.emplace_back(*text);
  size_ += text->size();
  // The piece is a view of this string, so its owner is held.
  kept_.push_back(std::move(text));
}

std::string PieceText::joined() const {
  std::string text;
  text.reserve(size_);
  for (std::string_view piece : pieces_) text += piece;
  return text;
}

}  // namespace tessaly
