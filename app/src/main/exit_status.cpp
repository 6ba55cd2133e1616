#include "main/exit_status.h"

#include <cstdio>
#include <cstdlib>

#include "main/console.h"

namespace tessaly {

void fatal_stop(std::string_view message) {
  console::print_error_line(message);
  std::fflush(nullptr);
  // The run time's worker threads may still be inside the io_context, so the
  // process ends without running static destructors underneath them.
  std::_Exit(exit_code(ExitStatus::FatalStop));
}

}  // namespace tessaly
