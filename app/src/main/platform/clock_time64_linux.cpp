// The standard clocks for a 32-bit Linux program built with a 64-bit
// time_t (armhf). Debian's libstdc++ for such systems was built with the
// 32-bit one, so its system_clock::now() would fail from January 2038 on.
// These definitions take the place of the library's (the program links
// libstdc++ statically, and the library's clocks sit in a member of their
// own that is then not linked) and read the clocks with this program's
// 64-bit time_t.
#include <time.h>

#include <chrono>

static_assert(sizeof(time_t) == 8, "build with -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64");

namespace {

template <typename Duration>
Duration read_clock(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::chrono::duration_cast<Duration>(std::chrono::seconds(now.tv_sec) +
                                              std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace

std::chrono::system_clock::time_point std::chrono::system_clock::now() noexcept {
  return time_point(read_clock<duration>(CLOCK_REALTIME));
}

std::chrono::steady_clock::time_point std::chrono::steady_clock::now() noexcept {
  return time_point(read_clock<duration>(CLOCK_MONOTONIC));
}
