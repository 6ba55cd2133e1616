#include "support/timestamp.h"

#include <fmt/format.h>

namespace workflow_engine {

namespace {

// Digits of the sub-second part: none, milliseconds, microseconds or nanoseconds.
std::string format_fraction(std::int64_t nanos) {
  if (nanos == 0) return {};
  if (nanos % 1'000'000 == 0) return fmt::format(".{:03}", nanos / 1'000'000);
  if (nanos % 1'000 == 0) return fmt::format(".{:06}", nanos / 1'000);
  return fmt::format(".{:09}", nanos);
}

}  // namespace

std::string format_utc_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto nanos_since_epoch = time_point_cast<nanoseconds>(when);
  const auto day = floor<days>(nanos_since_epoch);
  const year_month_day date{day};
  const hh_mm_ss time{floor<seconds>(nanos_since_epoch - day)};
  const auto sub_second = (nanos_since_epoch - floor<seconds>(nanos_since_epoch)).count();
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count(),
                     format_fraction(sub_second));
}

std::string utc_timestamp_now() { return format_utc_timestamp(std::chrono::system_clock::now()); }

std::uint64_t elapsed_micros(std::chrono::steady_clock::time_point start,
                             std::chrono::steady_clock::time_point end) {
  if (end <= start) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
}

}  // namespace workflow_engine
