#pragma once

namespace tessaly::platform {

// Whether standard output is an interactive terminal (console).
bool stdout_is_terminal();

// Readies the standard streams and the console behind them, if any, so that
// bytes go out unchanged (no line-end translation), escape codes are
// interpreted and UTF-8 text is shown as such. Called once at start-up,
// before anything is read or written; failures are ignored (text still goes
// out, perhaps garbled). Changes to the console are undone at a normal exit.
// Writing to a pipe whose reader has gone fails instead of ending the
// process.
void prepare_console();

// The errno value that says why a write to a standard stream failed, given
// the C run time's errno after the failure. Windows' run time reports a
// pipe whose reader has gone as EINVAL; the system's own code tells, and
// EPIPE is returned then.
int write_failure_errno(int runtime_errno);

}  // namespace tessaly::platform
