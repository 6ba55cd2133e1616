#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>

namespace tessaly {

// What a JSON value tree costs in heap memory, estimated from its shape as
// libstdc++ lays it out on a 64-bit system (malloc's chunk header and
// rounding included). Every budget on value trees counts with these, so
// that a tree counted while it is built and the same tree measured later
// agree. Measured against a 64-bit glibc process, it is at most a quarter
// above what the tree really holds (arrays grow by doubling) and never far
// below; the 32-bit layouts are smaller, so it stays above there.
struct JsonTreeCost {
  // A value's own slot: in its parent's container, or on its own.
  static constexpr std::size_t kValue = 16;
  // An object's std::map, allocated when the object is made.
  static constexpr std::size_t kObject = 64;
  // One member: the map node (links, key string, value slot).
  static constexpr std::size_t kMember = 96;
  // An array's std::vector, allocated when the array is made.
  static constexpr std::size_t kArray = 32;
  // An array element's slot, with room for the vector's growth (it doubles).
  static constexpr std::size_t kElement = 32;
  // A string value's std::string, allocated when the string is made.
  static constexpr std::size_t kString = 48;

  // The heap a std::string of `length` bytes holds beyond its own object:
  // nothing when it fits in the object (15 bytes), else its bytes, the
  // terminator and the chunk header, rounded up to 16.
  static constexpr std::size_t text_bytes(std::size_t length) {
    return length <= 15 ? 0 : (length + 1 + 8 + 15) / 16 * 16;
  }
};

// The estimated heap bytes of `value` and everything in it, its own slot
// included. Walks the whole tree once; depth is bounded by the readers that
// build trees (at most a few hundred levels).
std::size_t json_tree_bytes(const nlohmann::json& value);

}  // namespace tessaly
