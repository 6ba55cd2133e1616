#pragma once

// Property checks inside the fuzz targets. A failed check prints the
// property and the text that broke it, then aborts, so that libFuzzer keeps
// the input as a crash file and the run fails.

#include <cstdint>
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

// The costly checks, those that take nlohmann's reader or writer as the
// oracle, run on one input in kOracleSample in the fast targets and on every
// input in their `_oracle` builds (TESSALY_FUZZ_ORACLE_EVERY_INPUT). The
// choice follows the input's bytes, so a replay of an input makes it again.
#ifdef TESSALY_FUZZ_ORACLE_EVERY_INPUT
inline constexpr std::uint64_t kOracleSample = 1;
#else
inline constexpr std::uint64_t kOracleSample = 64;
#endif

// A number chosen by `input`'s bytes (FNV-1a), the same on every replay.
inline std::uint64_t input_hash(std::string_view input) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char byte : input) hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
  return hash;
}

// Whether `input` is one of the one in `every` inputs a sampled check runs
// on, chosen by its bytes.
inline bool sampled(std::string_view input, std::uint64_t every) {
  if (every == 1) return true;
  return input_hash(input) % every == 0;
}

inline bool oracle_runs(std::string_view input) { return sampled(input, kOracleSample); }

inline void check(bool holds, std::string_view property, std::string_view text) {
  if (!holds) fail(property, text);
}

}  // namespace tessaly::fuzzing
