/*
 * Fills the span from getrandom, looping until it is full and aborting on a real error.
 */
#include "support/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace workflow_engine {

void fill_secure_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // A call may deliver fewer bytes than asked, so each one resumes at the offset already filled.
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      // A signal arrived before any byte was read; the same request is repeated.
      if (errno == EINTR) continue;
      std::perror("getrandom");
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace workflow_engine
