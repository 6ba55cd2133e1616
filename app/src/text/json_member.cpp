/*
 * Looks up one member of a JSON value and falls back to null or the caller's default when it
 * cannot be had. The readers share member_of, which returns the stored member's address, so a
 * lookup by itself copies nothing.
 */
#include "text/json_member.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace tessaly {

namespace {

// The member's address, const or not as `object` is.
template <typename Json>
Json* member_of(Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

const nlohmann::json* find_member(const nlohmann::json& object, std::string_view key) {
  return member_of(object, key);
}

// Moving the member out leaves its key in the object, holding null.
nlohmann::json* find_member(nlohmann::json& object, std::string_view key) {
  return member_of(object, key);
}

nlohmann::json member_or(const nlohmann::json& object, std::string_view key,
                         nlohmann::json fallback) {
  const nlohmann::json* member = member_of(object, key);
  // A member holding JSON null counts as found, so it is returned instead of the fallback.
  return member != nullptr ? *member : std::move(fallback);
}

std::string_view string_member_or(const nlohmann::json& object, std::string_view key,
                                  std::string_view fallback) {
  const nlohmann::json* member = member_of(object, key);
  if (member != nullptr && member->is_string()) return member->get_ref<const std::string&>();
  return fallback;
}

double number_member_or(const nlohmann::json& object, std::string_view key, double fallback) {
  const nlohmann::json* member = member_of(object, key);
  // Integers are converted too, and those beyond 2^53 may be rounded; a numeric string such as "5"
  // takes the fallback.
  if (member != nullptr && member->is_number()) return member->get<double>();
  return fallback;
}

}  // namespace tessaly
