#include "main/platform/terminal.h"

#include <unistd.h>

namespace tessaly::platform {

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace tessaly::platform
