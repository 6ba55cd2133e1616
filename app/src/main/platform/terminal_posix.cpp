#include "main/platform/terminal.h"

#include <unistd.h>

namespace tessaly::platform {

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

// POSIX terminals take escape codes and UTF-8 as they are.
void prepare_console() {}

}  // namespace tessaly::platform
