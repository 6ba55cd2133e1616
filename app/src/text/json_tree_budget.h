#pragma once

#include <cstddef>

#include "text/json_tree_size.h"

namespace tessaly {

// What each step of building a value tree adds to its heap estimate
// (JsonTreeCost). Over the steps that build a tree they add up to
// json_tree_bytes of it, so a reader that charges them as it goes knows
// what the tree will cost before it holds it.
struct JsonTreeStep {
  using Cost = JsonTreeCost;
  // Every value: its own slot.
  static constexpr std::size_t kValue = Cost::kValue;
  // What an object or an array allocates beyond its slot.
  static constexpr std::size_t kObject = Cost::kObject;
  static constexpr std::size_t kArray = Cost::kArray;
  // What an array's element takes beyond its slot.
  static constexpr std::size_t kElement = Cost::kElement - Cost::kValue;
  // What a string of `length` bytes allocates beyond its slot.
  static constexpr std::size_t string(std::size_t length) {
    return Cost::kString + Cost::text_bytes(length);
  }
  // What an object's member takes beyond its value's slot: the map node
  // around it and the key.
  static constexpr std::size_t member(std::size_t key_length) {
    return Cost::kMember - Cost::kValue + Cost::text_bytes(key_length);
  }
};

// The estimated heap bytes that the trees read from one message may still
// take. Readers charge each step before they take it and give up when it
// does not fit. One message, one thread.
class TreeBudget {
 public:
  static constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

  explicit TreeBudget(std::size_t bytes) : left_(bytes) {}

  // Takes `bytes` from what is left; false, taking nothing, when they do not
  // fit.
  bool spend(std::size_t bytes) {
    if (bytes > left_) {
      refused_ = true;
      return false;
    }
    left_ -= bytes;
    return true;
  }

  std::size_t left() const { return left_; }
  // Whether some step did not fit.
  bool refused() const { return refused_; }

 private:
  std::size_t left_;
  bool refused_ = false;
};

}  // namespace tessaly
