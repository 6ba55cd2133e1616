#include "support/generated_id.h"

#include <array>
#include <cstdint>

#include "support/random_bytes.h"

namespace workflow_engine {

std::string make_generated_id(std::string_view prefix) {
  std::array<std::uint8_t, 16> uuid{};
  fill_secure_random(uuid);
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);  // version 4
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant

  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(prefix.size() + 32);
  id.append(prefix);
  for (const std::uint8_t byte : uuid) {
    id.push_back(kHex[byte >> 4]);
    id.push_back(kHex[byte & 0x0F]);
  }
  return id;
}

}  // namespace workflow_engine
