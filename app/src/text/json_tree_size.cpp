#include "text/json_tree_size.h"

#include <nlohmann/json.hpp>

namespace tessaly {

std::size_t json_tree_bytes(const nlohmann::json& value) {
  using Cost = JsonTreeCost;
  std::size_t bytes = Cost::kValue;
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      bytes += Cost::kObject;
      for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
        // The member's slot is part of its map node.
        bytes += Cost::kMember - Cost::kValue + Cost::text_bytes(key.size()) +
                 json_tree_bytes(member);
      }
      break;
    case nlohmann::json::value_t::array:
      bytes += Cost::kArray;
      for (const auto& element : value) {
        bytes += Cost::kElement - Cost::kValue + json_tree_bytes(element);
      }
      break;
    case nlohmann::json::value_t::string:
      bytes += Cost::kString + Cost::text_bytes(value.get_ref<const std::string&>().size());
      break;
    case nlohmann::json::value_t::binary:
      bytes += Cost::kString + value.get_binary().size();
      break;
    default:
      break;
  }
  return bytes;
}

}  // namespace tessaly
