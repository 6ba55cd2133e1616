#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace tessaly {

// Reading a member of a JSON value that may not be an object, may lack the
// member, or may hold it with another kind of value: outside input (request
// bodies, tool arguments) and node configurations alike, where anything
// missing or mistyped takes a default. Never throws.

// The member `key` of `object` when `object` is an object that has it, else
// nullptr. The second form lets the caller move the member out.
const nlohmann::json* find_member(const nlohmann::json& object, std::string_view key);
nlohmann::json* find_member(nlohmann::json& object, std::string_view key);

// The member `key` of `object`, whatever its kind, else `fallback`.
nlohmann::json member_or(const nlohmann::json& object, std::string_view key,
                         nlohmann::json fallback);

// The member `key` of `object` when it is a string, else `fallback`: a view
// into `object` (or of `fallback`), valid while both are.
std::string_view string_member_or(const nlohmann::json& object, std::string_view key,
                                  std::string_view fallback);
std::string_view string_member_or(nlohmann::json&& object, std::string_view key,
                                  std::string_view fallback) = delete;

// The member `key` of `object` when it is a number, else `fallback`.
double number_member_or(const nlohmann::json& object, std::string_view key, double fallback);

}  // namespace tessaly
