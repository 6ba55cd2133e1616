#include "text/json_tree_size.h"

#include <nlohmann/json.hpp>

namespace tessaly {

namespace {

using Cost = JsonTreeCost;
using nlohmann::json;

// What a value holds beyond its own slot. Scalars, the most common members,
// are priced without a call.
std::size_t held_bytes(const json& value);

std::size_t beyond_slot(const json& value) {
  switch (value.type()) {
    case json::value_t::object:
    case json::value_t::array:
    case json::value_t::binary:
      return held_bytes(value);
    case json::value_t::string:
      return Cost::kString + Cost::text_bytes(value.get_ref<const std::string&>().size());
    default:
      return 0;
  }
}

std::size_t held_bytes(const json& value) {
  std::size_t bytes = 0;
  switch (value.type()) {
    case json::value_t::object:
      bytes = Cost::kObject;
      for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
        // The member's slot is part of its map node.
        bytes += Cost::kMember + Cost::text_bytes(key.size()) + beyond_slot(member);
      }
      break;
    case json::value_t::array:
      bytes = Cost::kArray;
      for (const json& element : value.get_ref<const json::array_t&>()) {
        bytes += Cost::kElement + beyond_slot(element);
      }
      break;
    case json::value_t::binary:
      bytes = Cost::kString + value.get_binary().size();
      break;
    default:
      bytes = beyond_slot(value);
      break;
  }
  return bytes;
}

}  // namespace

std::size_t json_tree_bytes(const json& value) { return Cost::kValue + beyond_slot(value); }

}  // namespace tessaly
