#include "main/platform/terminal.h"

#include <windows.h>

namespace tessaly::platform {

namespace {

// Turns on virtual-terminal processing for one console handle; handles that
// are not consoles (pipes, files) are left alone.
void enable_virtual_terminal(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return;
  SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace

// A console handle answers GetConsoleMode; pipes and files do not.
bool stdout_is_terminal() {
  DWORD mode = 0;
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

void prepare_console() {
  enable_virtual_terminal(STD_OUTPUT_HANDLE);
  enable_virtual_terminal(STD_ERROR_HANDLE);
  // The reports contain UTF-8 text such as the micro sign in "µs".
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace tessaly::platform
