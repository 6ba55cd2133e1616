#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace workflow_engine {

// RFC 3339 text of a UTC instant with the offset written "+00:00" (never
// "Z"). The fraction is left out when zero, else written with 3, 6 or 9
// digits: whichever is the fewest that shows the value exactly.
std::string format_utc_timestamp(std::chrono::system_clock::time_point when);

// The current UTC time in the form above.
std::string utc_timestamp_now();

// Whole microseconds from `start` to `end` on the monotonic clock, rounded
// down; 0 when `end` lies before `start`.
std::uint64_t elapsed_micros(std::chrono::steady_clock::time_point start,
                             std::chrono::steady_clock::time_point end);

}  // namespace workflow_engine
