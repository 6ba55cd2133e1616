/*
 * Checks the timestamp text of fixed instants, the shape of the current time and the edges of
 * elapsed_micros. The fixed instants are put together by at() from a day, a time of day and a
 * fraction, so each expected string can be read off its inputs.
 */
#include "support/timestamp.h"

#include <gtest/gtest.h>

#include <regex>

namespace workflow_engine {
namespace {

using namespace std::chrono;

// The sum is in nanoseconds and the system clock's tick may be coarser, which needs an explicit
// cast.
system_clock::time_point at(sys_days day, hours h, minutes m, seconds s, nanoseconds fraction) {
  return system_clock::time_point(
      duration_cast<system_clock::duration>(day.time_since_epoch() + h + m + s + fraction));
}

TEST(Timestamp, FractionUsesTheFewestOfZeroThreeSixOrNineDigits) {
  const sys_days day = 2026y / January / 5;
  struct Case {
    nanoseconds fraction;
    const char* expected;
  };
  // 500us is not a whole number of milliseconds, so it takes six digits, ".000500". All cases
  // share one second, so the cached date text is reused while the fraction changes.
  const Case cases[] = {
      {0ns, "2026-01-05T10:20:30+00:00"},
      {125ms, "2026-01-05T10:20:30.125+00:00"},
      {1ms, "2026-01-05T10:20:30.001+00:00"},
      {123456us, "2026-01-05T10:20:30.123456+00:00"},
      {500us, "2026-01-05T10:20:30.000500+00:00"},
      {123456700ns, "2026-01-05T10:20:30.123456700+00:00"},
      {7ns, "2026-01-05T10:20:30.000000007+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_utc_timestamp(at(day, 10h, 20min, 30s, c.fraction)), c.expected)
        << c.fraction.count() << " ns";
  }
}

TEST(Timestamp, WritesDatesAcrossTheCalendarWithLeadingZeros) {
  EXPECT_EQ(format_utc_timestamp(at(1970y / January / 1, 0h, 0min, 0s, 0ns)),
            "1970-01-01T00:00:00+00:00");
  // One millisecond before the end of a leap day: rounding up would show March.
  EXPECT_EQ(format_utc_timestamp(at(2024y / February / 29, 23h, 59min, 59s, 999ms)),
            "2024-02-29T23:59:59.999+00:00");
}

TEST(Timestamp, NowHasTheRfc3339ShapeWithNumericOffset) {
  // The fraction is optional because the current time may fall on a whole second.
  const std::regex shape(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  EXPECT_TRUE(std::regex_match(utc_timestamp_now(), shape));
}

TEST(Timestamp, ElapsedMicrosRoundsDownAndNeverGoesNegative) {
  const auto start = steady_clock::time_point(10s);
  // 1999 ns is 1.999 microseconds, cut to 1.
  EXPECT_EQ(elapsed_micros(start, start + 1999ns), 1u);
  EXPECT_EQ(elapsed_micros(start, start + 2s), 2'000'000u);
  EXPECT_EQ(elapsed_micros(start, start), 0u);
  // The result is unsigned, so a negative span would wrap to a huge number if it were not turned
  // into 0.
  EXPECT_EQ(elapsed_micros(start, start - 5us), 0u);
}

}  // namespace
}  // namespace workflow_engine
