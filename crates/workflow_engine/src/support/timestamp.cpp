#include "support/timestamp.h"

#include <algorithm>
#include <iterator>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace workflow_engine {

namespace {

// `count` decimal digits of `value`, zero-padded. Fractions of a second fit
// 32 bits, whose division by ten is a multiply and a shift.
char* write_padded(char* out, std::uint32_t value, int count) {
  for (int place = count - 1; place >= 0; --place) {
    out[place] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + count;
}

// Digits of the sub-second part: none, milliseconds, microseconds or
// nanoseconds, as few as show the whole fraction. Timestamps are written
// several times per execution.
char* write_fraction(char* out, std::uint32_t nanos) {
  if (nanos == 0) return out;
  *out++ = '.';
  if (nanos % 1'000'000 == 0) return write_padded(out, nanos / 1'000'000, 3);
  if (nanos % 1'000 == 0) return write_padded(out, nanos / 1'000, 6);
  return write_padded(out, nanos, 9);
}

// The date and time of day of `second`, "YYYY-MM-DDTHH:MM:SS". Executions
// stamp the time several times within the same second, so each thread keeps
// the text of the last second it wrote.
std::string_view date_and_time(std::chrono::sys_seconds second) {
  using namespace std::chrono;
  thread_local sys_seconds cached_second{seconds::min()};
  thread_local std::string cached_text;
  if (second != cached_second) {
    const auto day = floor<days>(second);
    const year_month_day date{day};
    const hh_mm_ss time{second - day};
    cached_text.clear();
    fmt::format_to(std::back_inserter(cached_text),
                   FMT_COMPILE("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}"),
                   static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                   static_cast<unsigned>(date.day()), time.hours().count(), time.minutes().count(),
                   time.seconds().count());
    cached_second = second;
  }
  return cached_text;
}

constexpr std::string_view kUtcOffset = "+00:00";

}  // namespace

UtcTimestampText::UtcTimestampText(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto nanos_since_epoch = time_point_cast<nanoseconds>(when);
  const auto whole_seconds = floor<seconds>(nanos_since_epoch);
  const std::string_view prefix = date_and_time(whole_seconds);
  char* out = std::copy(prefix.begin(), prefix.end(), chars_.begin());
  out =
      write_fraction(out, static_cast<std::uint32_t>((nanos_since_epoch - whole_seconds).count()));
  out = std::copy(kUtcOffset.begin(), kUtcOffset.end(), out);
  size_ = static_cast<std::size_t>(out - chars_.data());
}

std::string format_utc_timestamp(std::chrono::system_clock::time_point when) {
  return std::string(UtcTimestampText(when).view());
}

std::string utc_timestamp_now() { return format_utc_timestamp(std::chrono::system_clock::now()); }

std::uint64_t elapsed_micros(std::chrono::steady_clock::time_point start,
                             std::chrono::steady_clock::time_point end) {
  if (end <= start) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
}

}  // namespace workflow_engine
