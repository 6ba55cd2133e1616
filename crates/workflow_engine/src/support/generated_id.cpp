#include "support/generated_id.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "support/random_bytes.h"

namespace workflow_engine {

namespace {

// Ids are drawn on every execution and webhook, so each thread takes the
// system's random bytes in batches rather than one system call per id.
class RandomBatch {
 public:
  void take(std::span<std::uint8_t> out) {
    if (used_ + out.size() > bytes_.size()) {
      fill_secure_random(bytes_);
      used_ = 0;
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(used_), out.size(), out.begin());
    // Handed-out bytes are wiped so they never linger in memory.
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(used_), out.size(), std::uint8_t{0});
    used_ += out.size();
  }

 private:
  std::array<std::uint8_t, 512> bytes_{};
  std::size_t used_ = 512;
};

}  // namespace

std::string make_generated_id(std::string_view prefix) {
  thread_local RandomBatch batch;
  std::array<std::uint8_t, 16> uuid{};
  batch.take(uuid);
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);  // version 4
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant

  static constexpr char kHex[] = "0123456789abcdef";
  std::array<char, 2 * 16> digits{};
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    digits[2 * i] = kHex[uuid[i] >> 4];
    digits[2 * i + 1] = kHex[uuid[i] & 0x0F];
  }
  std::string id;
  id.reserve(prefix.size() + digits.size());
  id.append(prefix);
  id.append(digits.data(), digits.size());
  return id;
}

}  // namespace workflow_engine
