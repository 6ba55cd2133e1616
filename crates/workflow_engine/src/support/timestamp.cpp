#include "support/timestamp.h"

#include <iterator>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace workflow_engine {

namespace {

// Digits of the sub-second part: none, milliseconds, microseconds or nanoseconds.
// Timestamps are taken several times per execution, so the formats are
// compiled rather than parsed on every call.
void append_fraction(std::string& out, std::int64_t nanos) {
  if (nanos == 0) return;
  auto sink = std::back_inserter(out);
  if (nanos % 1'000'000 == 0) {
    fmt::format_to(sink, FMT_COMPILE(".{:03}"), nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    fmt::format_to(sink, FMT_COMPILE(".{:06}"), nanos / 1'000);
  } else {
    fmt::format_to(sink, FMT_COMPILE(".{:09}"), nanos);
  }
}

}  // namespace

std::string format_utc_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto nanos_since_epoch = time_point_cast<nanoseconds>(when);
  const auto day = floor<days>(nanos_since_epoch);
  const year_month_day date{day};
  const hh_mm_ss time{floor<seconds>(nanos_since_epoch - day)};
  const auto sub_second = (nanos_since_epoch - floor<seconds>(nanos_since_epoch)).count();
  std::string out;
  out.reserve(35);
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}"),
                 static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                 static_cast<unsigned>(date.day()), time.hours().count(), time.minutes().count(),
                 time.seconds().count());
  append_fraction(out, sub_second);
  out += "+00:00";
  return out;
}

std::string utc_timestamp_now() { return format_utc_timestamp(std::chrono::system_clock::now()); }

std::uint64_t elapsed_micros(std::chrono::steady_clock::time_point start,
                             std::chrono::steady_clock::time_point end) {
  if (end <= start) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
}

}  // namespace workflow_engine
