#pragma once

namespace tessaly::platform {

// Whether standard output is an interactive terminal (console).
bool stdout_is_terminal();

}  // namespace tessaly::platform
