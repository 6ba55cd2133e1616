#include "main/platform/terminal.h"

#include <unistd.h>

#include <csignal>

namespace tessaly::platform {

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

// POSIX terminals take escape codes and UTF-8 as they are. A reader that
// has gone makes a write fail with EPIPE instead of ending the process by a
// signal, so that the program ends with its own status.
void prepare_console() { std::signal(SIGPIPE, SIG_IGN); }

int write_failure_errno(int runtime_errno) { return runtime_errno; }

}  // namespace tessaly::platform
