#pragma once

#include <string_view>

namespace tessaly {

// Every way the process can end; `main` returns one of these.
enum class ExitStatus : int {
  Success = 0,        // also help and version output
  CommandFailed = 1,  // a command returned an error (or `run` could not execute)
  ArgumentError = 2,  // the command line was rejected by the parser
  FatalStop = 101,    // a failed self-test check, or no run time
};

inline int exit_code(ExitStatus status) { return static_cast<int>(status); }

// Writes `message` and a line end to standard error and ends the process at
// once with ExitStatus::FatalStop.
[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace tessaly
