#pragma once

namespace tessaly::platform {

// Whether standard output is an interactive terminal (console).
bool stdout_is_terminal();

// Readies the console behind standard output and standard error, if any,
// for UTF-8 text and ANSI escape codes. Called once, before the first line
// is written; failures are ignored (text still goes out, perhaps garbled).
void prepare_console();

}  // namespace tessaly::platform
