#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace workflow_engine {

// RFC 3339 text of a UTC instant with the offset written "+00:00" (never
// "Z"). The fraction is left out when zero, else written with 3, 6 or 9
// digits: whichever is the fewest that shows the value exactly.
std::string format_utc_timestamp(std::chrono::system_clock::time_point when);

// The same text held in place, for writers that copy it on at once: no
// allocation.
class UtcTimestampText {
 public:
  explicit UtcTimestampText(std::chrono::system_clock::time_point when);
  std::string_view view() const { return {chars_.data(), size_}; }

 private:
  // "YYYY-MM-DDTHH:MM:SS.nnnnnnnnn+00:00" is 35 characters; years of the
  // system clock have four digits.
  std::array<char, 40> chars_;
  std::size_t size_ = 0;
};

// The current UTC time in the form above.
std::string utc_timestamp_now();

// Whole microseconds from `start` to `end` on the monotonic clock, rounded
// down; 0 when `end` lies before `start`.
std::uint64_t elapsed_micros(std::chrono::steady_clock::time_point start,
                             std::chrono::steady_clock::time_point end);

}  // namespace workflow_engine
