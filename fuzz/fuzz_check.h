#pragma once

// Property checks inside the fuzz targets. A failed check prints the
// property and the text that broke it, then aborts, so that libFuzzer keeps
// the input as a crash file and the run fails.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tessaly::fuzzing {

// Longest piece of the offending text that is printed.
inline constexpr std::size_t kShownTextBytes = 2000;

[[noreturn]] inline void fail(std::string_view property, std::string_view text) {
  const std::string_view shown = text.substr(0, kShownTextBytes);
  std::fprintf(stderr, "\nproperty broken: %.*s\ntext (%zu bytes): %.*s\n",
               static_cast<int>(property.size()), property.data(), text.size(),
               static_cast<int>(shown.size()), shown.data());
  std::abort();
}

inline void check(bool holds, std::string_view property, std::string_view text) {
  if (!holds) fail(property, text);
}

}  // namespace tessaly::fuzzing
