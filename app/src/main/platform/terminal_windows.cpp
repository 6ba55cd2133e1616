#include "main/platform/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace tessaly::platform {

namespace {

bool is_console(HANDLE handle, DWORD& mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// What the program changed in the console it shares with its parent (the
// user's shell window), put back when the program ends normally.
struct ConsoleRestore {
  HANDLE output = nullptr;
  DWORD output_mode = 0;
  HANDLE error = nullptr;
  DWORD error_mode = 0;
  UINT output_code_page = 0;
};
ConsoleRestore console_restore;

void restore_console() {
  if (console_restore.output != nullptr) {
    SetConsoleMode(console_restore.output, console_restore.output_mode);
  }
  if (console_restore.error != nullptr) {
    SetConsoleMode(console_restore.error, console_restore.error_mode);
  }
  if (console_restore.output_code_page != 0) SetConsoleOutputCP(console_restore.output_code_page);
}

// Turns on virtual-terminal processing for one console handle, so that the
// console interprets the colour codes; handles that are not consoles
// (pipes, files, NUL) are left alone. Returns whether it was a console.
bool enable_virtual_terminal(DWORD which, HANDLE& handle, DWORD& original_mode) {
  const HANDLE candidate = GetStdHandle(which);
  DWORD mode = 0;
  if (!is_console(candidate, mode)) return false;
  if (SetConsoleMode(candidate, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    handle = candidate;
    original_mode = mode;
  }
  return true;
}

}  // namespace

// A console handle answers GetConsoleMode; pipes and files do not. (The C
// run time's _isatty is also true for NUL, which is no terminal.)
bool stdout_is_terminal() {
  DWORD mode = 0;
  return is_console(GetStdHandle(STD_OUTPUT_HANDLE), mode);
}

void prepare_console() {
  // The C run time starts the standard streams in text mode: "\n" would go
  // out as "\r\n", and standard input would drop "\r" and end at the first
  // Ctrl-Z byte. The program's bytes are the same on every system.
  for (std::FILE* stream : {stdin, stdout, stderr}) {
    const int descriptor = _fileno(stream);
    if (descriptor >= 0) _setmode(descriptor, _O_BINARY);  // < 0: started without it
  }

  const bool output_console = enable_virtual_terminal(STD_OUTPUT_HANDLE, console_restore.output,
                                                      console_restore.output_mode);
  const bool error_console =
      enable_virtual_terminal(STD_ERROR_HANDLE, console_restore.error, console_restore.error_mode);
  // Reports contain UTF-8 text such as the micro sign in "µs"; a console
  // would otherwise show it in its legacy code page.
  if (output_console || error_console) {
    const UINT code_page = GetConsoleOutputCP();
    if (code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
      console_restore.output_code_page = code_page;
    }
  }
  std::atexit(restore_console);
}

int write_failure_errno(int runtime_errno) {
  switch (GetLastError()) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:             // the reader has closed the pipe
    case ERROR_PIPE_NOT_CONNECTED:  // the same, as Wine reports it
      return EPIPE;
    default:
      return runtime_errno;
  }
}

}  // namespace tessaly::platform
