/*
 * Fills the span with a single BCryptGenRandom call and aborts if that fails.
 */
#include "support/random_bytes.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <cstdio>
#include <cstdlib>

namespace workflow_engine {

void fill_secure_random(std::span<std::uint8_t> out) {
  // The system-preferred flag requires a null algorithm handle.
  const NTSTATUS status = BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // NTSTATUS is signed: negative values are warnings and errors.
  if (status < 0) {
    std::fputs("BCryptGenRandom failed\n", stderr);
    std::abort();
  }
}

}  // namespace workflow_engine
