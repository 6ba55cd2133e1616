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

// The estimated heap bytes that the trees read from one message may take,
// and what their steps have cost so far. Readers charge each step and give
// up once the cost is past the budget. One message, one thread.
class TreeBudget {
 public:
  static constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

  explicit TreeBudget(std::size_t bytes) : limit_(bytes) {}

  // Adds a step's `bytes`; whether the cost still fits.
  bool charge(std::size_t bytes) {
    add(bytes);
    return fits();
  }
  // Adds a step's `bytes` without looking, for a reader that looks at its
  // next step or at the end: steps that repeat are charged, the others
  // added.
  void add(std::size_t bytes) { spent_ += bytes; }

  bool fits() const { return spent_ <= limit_; }
  std::size_t spent() const { return spent_; }

 private:
  std::size_t limit_;
  std::size_t spent_ = 0;
};

}  // namespace tessaly
