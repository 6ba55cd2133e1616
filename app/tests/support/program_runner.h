#pragma once

// Runs the built tessaly-flow binary as a child process for black-box tests.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly::testing {

// Path of the program under test: $TESSALY_PROGRAM when set, else the one
// this build made.
std::string program_path();

// Whether the program under test is the Windows build (driven through Wine):
// $TESSALY_PROGRAM_PLATFORM is "windows". Tests skip what cannot hold there.
bool program_is_windows();

// Environment changes for a child: the colour variables CLICOLOR,
// CLICOLOR_FORCE and NO_COLOR are always removed first, then these are set.
using EnvironmentChanges = std::vector<std::pair<std::string, std::string>>;

struct ProgramOutput {
  std::string out;
  std::string err;
  int status = -1;  // exit status; 128 + signal number if killed; -1 on timeout
};

// Runs the program with `args`, feeds `input` on standard input (then closes
// it) and collects both output streams. The child is killed after `timeout`.
ProgramOutput run_program(const std::vector<std::string>& args, std::string_view input = {},
                          const EnvironmentChanges& env = {},
                          std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Where a child's standard output goes, for tests of output that is lost.
enum class OutputSink {
  Pipe,        // read by the test, as everywhere else
  FullDevice,  // /dev/full: every write fails with "No space left on device"
  ClosedPipe,  // a pipe whose reader has already gone
};

// As run_program, with standard output sent to `sink` (whose bytes the test
// does not see; `out` stays empty).
ProgramOutput run_program_writing_to(OutputSink sink, const std::vector<std::string>& args);

// A "VmRSS:" or "VmHWM:" figure (any "Key:" line) of /proc/<pid>/status,
// in KiB; -1 when the process or the line is gone.
long process_memory_kib(pid_t pid, std::string_view key);

// The CPU time the process has used (user and system, from
// /proc/<pid>/stat), in seconds; -1 when the process is gone.
double process_cpu_seconds(pid_t pid);

// A long-running child (ui, daemon, mcp) with pipes on all three streams.
// Killed and reaped on destruction.
class RunningProgram {
 public:
  explicit RunningProgram(const std::vector<std::string>& args, const EnvironmentChanges& env = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }

  // Reads standard output until `needle` has appeared (or `timeout`, or end
  // of output); returns everything read so far that read_stdout_line has
  // not taken.
  std::string read_stdout_until(std::string_view needle,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The next line of standard output without its LF, taken out of what was
  // read. At the end of output a last line without LF is returned with
  // `*partial` set; nullopt when nothing is left or no line came in time.
  std::optional<std::string> read_stdout_line(
      std::chrono::milliseconds timeout = std::chrono::seconds(10), bool* partial = nullptr);

  // Writes to the child's standard input; close_stdin() sends end of input.
  bool write_stdin(std::string_view bytes);
  void close_stdin();

  // Stops reading standard output for good, as a client that goes away
  // does: the child's next write to it fails.
  void close_stdout();

  // Waits for the child to exit (killing it after `timeout`) and returns the
  // rest of both output streams with the exit status.
  ProgramOutput wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  // Reads what the child has written on either output; false when nothing
  // came before `deadline`.
  bool read_outputs(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::string stdout_seen_;
  std::size_t line_scanned_ = 0;  // bytes of stdout_seen_ known to hold no LF
  std::string stderr_seen_;
  bool reaped_ = false;
  int status_ = -1;
};

// Reads the start lines of a HUD server (`ui -p <port>`) up to the one that
// says how to stop it; whether they show it listening on `port`.
bool hud_started_on(RunningProgram& server, int port);

}  // namespace tessaly::testing
