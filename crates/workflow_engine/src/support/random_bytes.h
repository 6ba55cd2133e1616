#pragma once

#include <cstdint>
#include <span>

namespace workflow_engine {

// Fills `out` from the operating system's cryptographically secure random
// source. The source never runs dry on supported systems, so a failure is
// treated as fatal: the process aborts rather than hand out guessable ids.
// Safe to call from any thread.
void fill_secure_random(std::span<std::uint8_t> out);

}  // namespace workflow_engine
