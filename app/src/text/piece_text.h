#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// A text made of pieces, some of them texts that a store keeps and shares:
// many readers can hold it and write it out without a copy of those texts
// being made for each. Built once, then immutable and safe to share.
class PieceText {
 public:
  PieceText() = default;

  // A piece that lives as long as the program (a separator, a literal).
  void append_fixed(std::string_view text);
  // A kept text, held by this text for as long as it lives.
  void append_kept(std::shared_ptr<const std::string> text);

  std::size_t piece_count() const { return pieces_.size(); }
  std::string_view piece(std::size_t index) const { return pieces_[index]; }
  // The texts this one holds, for whoever counts what readers keep alive.
  const std::vector<std::shared_ptr<const std::string>>& kept() const { return kept_; }
  std::size_t size() const { return size_; }

  // The pieces joined: for tests and cold paths.
  std::string joined() const;

 private:
  std::vector<std::string_view> pieces_;
  std::vector<std::shared_ptr<const std::string>> kept_;
  std::size_t size_ = 0;
};

}  // namespace tessaly
