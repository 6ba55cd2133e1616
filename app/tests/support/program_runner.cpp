/*
 * Starts the program under test with pipes on its standard streams and gathers what it writes,
 * either in one go or through a RunningProgram that a test talks to step by step. Both ways go
 * through spawn, then pump, which moves bytes until both outputs end, then reap, which collects
 * the exit status. Descriptors are set to -1 once closed, and the later steps rely on that to skip
 * them. Time limits are turned into one deadline on the steady clock, which successive waits
 * share.
 */
#include "support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace tessaly::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Inherited variables that `changes` also names are left out, so that no name appears twice with
// two values.
std::vector<std::string> child_environment(const EnvironmentChanges& changes) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto name = text.substr(0, text.find('='));
    if (name == "CLICOLOR" || name == "CLICOLOR_FORCE" || name == "NO_COLOR") continue;
    bool overridden = false;
    for (const auto& [key, value] : changes) overridden = overridden || key == name;
    if (!overridden) env.emplace_back(text);
  }
  for (const auto& [key, value] : changes) env.push_back(key + "=" + value);
  return env;
}

// The pointers lead into `strings`, which must stay alive and unchanged while the result is in
// use. The closing null is how exec finds the end of the list.
std::vector<char*> as_argv(std::vector<std::string>& strings) {
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

void make_pipe(int fds[2]) {
  // Close-on-exec keeps the test's own pipe ends out of the child. If the child inherited the
  // write end of its own standard input, it would never see end of input. The copies made by dup2
  // at spawn lose the flag and so survive.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
}

struct Spawned {
  pid_t pid;
  int in, out, err;
};

Spawned spawn(const std::vector<std::string>& args, const EnvironmentChanges& env_changes,
              OutputSink sink = OutputSink::Pipe) {
  int in[2], out[2], err[2];
  int unread[2] = {-1, -1};
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  switch (sink) {
    case OutputSink::Pipe:
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
      break;
    case OutputSink::FullDevice:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case OutputSink::ClosedPipe:
      make_pipe(unread);
      // Closed before the child starts, so even its first write finds no reader.
      close(unread[0]);
      posix_spawn_file_actions_adddup2(&actions, unread[1], 1);
      break;
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<std::string> argv_strings{program_path()};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = child_environment(env_changes);
  auto argv = as_argv(argv_strings);
  auto envp = as_argv(env_strings);

  pid_t pid = -1;
  // Does not search PATH, so argv[0] has to be a path. The error comes back as the return value,
  // not in errno.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: while it held a write end, reading that output would
  // never reach its end. With the other sinks nobody else holds out[1], so `out` ends at once and
  // stays empty.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (sink == OutputSink::ClosedPipe) close(unread[1]);
  if (rc != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(rc));
  // Applies to the whole process; writes to a gone child then fail with EPIPE, which the callers
  // handle.
  signal(SIGPIPE, SIG_IGN);  // a child that exits early must not kill the test
  return {pid, in[1], out[0], err[0]};
}

// Exit code 3 gives 3, and death by SIGKILL (9) gives 137, as a shell reports it.
int decode_status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// Reads whatever is available on `fd` into `sink`; false once the pipe is closed.
bool drain(int fd, std::string& sink) {
  char buffer[65536];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    sink.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  // An interrupted read or a momentarily empty pipe is not the end; zero bytes or another error
  // is.
  return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// Never negative, because poll takes a negative timeout as no limit.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Pumps input into the child and both outputs out of it until both outputs
// close or the deadline passes. Returns false on timeout.
bool pump(int& in_fd, std::string_view input, int& out_fd, std::string& out, int& err_fd,
          std::string& err, Clock::time_point deadline) {
  std::size_t written = 0;
  // With nothing to send, closing now gives the child its end of input; poll would otherwise
  // report the pipe writable with no bytes to write.
  if (in_fd >= 0 && input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    // Only open descriptors go in, packed together, so the entries are told apart below by
    // descriptor and not by index.
    if (in_fd >= 0) fds[count++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
    const int ready = poll(fds, count, remaining_ms(deadline));
    if (ready == 0) return false;
    // After an interruption every revents is still 0, so the loop below does nothing and poll runs
    // again with the time left.
    if (ready < 0 && errno != EINTR) return false;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        const ssize_t put = write(in_fd, input.data() + written, input.size() - written);
        if (put > 0) written += static_cast<std::size_t>(put);
        // The child no longer reads. The rest of the input counts as written, which closes the
        // pipe while its outputs are still collected.
        if (put < 0 && errno != EINTR && errno != EAGAIN) written = input.size();
        if (written == input.size()) {
          close(in_fd);
          in_fd = -1;
        }
      } else if (fds[i].fd == out_fd) {
        if (!drain(out_fd, out)) {
          close(out_fd);
          out_fd = -1;
        }
      } else if (fds[i].fd == err_fd) {
        if (!drain(err_fd, err)) {
          close(err_fd);
          err_fd = -1;
        }
      }
    }
  }
  return true;
}

int reap(pid_t pid, Clock::time_point deadline) {
  int raw = 0;
  while (true) {
    // Polls without blocking, since waitpid has no timeout of its own.
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) return decode_status(raw);
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Blocks until the killed child is collected, so no zombie stays behind.
      waitpid(pid, &raw, 0);
      return -1;
    }
    usleep(1000);
  }
}

}  // namespace

std::string program_path() {
  // TESSALY_PROGRAM points the same tests at another build, e.g. a wrapper
  // that runs the Windows executable under Wine.
  const char* chosen = std::getenv("TESSALY_PROGRAM");
  // An empty variable counts as unset.
  return chosen != nullptr && *chosen != '\0' ? chosen : TESSALY_PROGRAM_PATH;
}

bool program_is_windows() {
  const char* platform = std::getenv("TESSALY_PROGRAM_PLATFORM");
  return platform != nullptr && std::string_view(platform) == "windows";
}

namespace {

ProgramOutput run_spawned(Spawned child, std::string_view input,
                          std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  ProgramOutput result;
  const bool finished =
      pump(child.in, input, child.out, result.out, child.err, result.err, deadline);
  // Those that pump closed are already -1; standard input may still be open if the child ended its
  // outputs without reading it all.
  for (int fd : {child.in, child.out, child.err}) {
    if (fd >= 0) close(fd);
  }
  if (!finished) kill(child.pid, SIGKILL);
  // A child may close its outputs shortly before it exits, hence the extra second.
  result.status = reap(child.pid, deadline + std::chrono::seconds(1));
  // The kill would otherwise show as 137; callers are promised -1 for a timeout.
  if (!finished) result.status = -1;
  return result;
}

}  // namespace

ProgramOutput run_program(const std::vector<std::string>& args, std::string_view input,
                          const EnvironmentChanges& env, std::chrono::milliseconds timeout) {
  return run_spawned(spawn(args, env), input, timeout);
}

ProgramOutput run_program_writing_to(OutputSink sink, const std::vector<std::string>& args) {
  return run_spawned(spawn(args, {}, sink), {}, std::chrono::seconds(20));
}

RunningProgram::RunningProgram(const std::vector<std::string>& args,
                               const EnvironmentChanges& env) {
  Spawned child = spawn(args, env);
  pid_ = child.pid;
  stdin_fd_ = child.in;
  stdout_fd_ = child.out;
  stderr_fd_ = child.err;
  // Lets a read return at once with EAGAIN if the pipe turns out empty after all.
  fcntl(stdout_fd_, F_SETFL, O_NONBLOCK);
  fcntl(stderr_fd_, F_SETFL, O_NONBLOCK);
}

RunningProgram::~RunningProgram() {
  // Once the child has been reaped its pid may belong to another process, so it must not be
  // signalled.
  if (!reaped_) {
    kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
  }
  for (int fd : {stdin_fd_, stdout_fd_, stderr_fd_}) {
    if (fd >= 0) close(fd);
  }
}

bool RunningProgram::read_outputs(Clock::time_point deadline) {
  pollfd fds[2] = {{stdout_fd_, POLLIN, 0}, {stderr_fd_, POLLIN, 0}};
  // Standard error is read even when only standard output is wanted, so that a chatty child does
  // not stall on a full pipe. poll ignores a negative descriptor.
  const int ready = poll(fds, stderr_fd_ >= 0 ? 2 : 1, remaining_ms(deadline));
  if (ready <= 0) return false;
  // A hang-up also sets revents, and the read then finds the end of the pipe.
  if (fds[0].revents != 0 && !drain(stdout_fd_, stdout_seen_)) {
    close(stdout_fd_);
    stdout_fd_ = -1;
  }
  if (stderr_fd_ >= 0 && fds[1].revents != 0 && !drain(stderr_fd_, stderr_seen_)) {
    close(stderr_fd_);
    stderr_fd_ = -1;
  }
  return true;
}

std::string RunningProgram::read_stdout_until(std::string_view needle,
                                              std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Text already read is searched first, so a needle that came earlier returns without waiting.
  while (stdout_seen_.find(needle) == std::string::npos && stdout_fd_ >= 0) {
    if (!read_outputs(deadline)) break;
  }
  return stdout_seen_;
}

std::optional<std::string> RunningProgram::read_stdout_line(std::chrono::milliseconds timeout,
                                                            bool* partial) {
  if (partial != nullptr) *partial = false;
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // Starts where the last search stopped. With "ab\ncd" held, "ab" is returned and "cd" kept;
    // the next search finds no LF and sets line_scanned_ to 2, so once "\n" arrives only that byte
    // is looked at.
    const std::size_t end = stdout_seen_.find('\n', line_scanned_);
    if (end != std::string::npos) {
      std::string line = stdout_seen_.substr(0, end);
      stdout_seen_.erase(0, end + 1);
      line_scanned_ = 0;
      return line;
    }
    line_scanned_ = stdout_seen_.size();
    if (stdout_fd_ < 0) {
      if (stdout_seen_.empty()) return std::nullopt;
      if (partial != nullptr) *partial = true;
      line_scanned_ = 0;
      return std::exchange(stdout_seen_, {});
    }
    // On a timeout an unfinished line stays in stdout_seen_ for the next call.
    if (!read_outputs(deadline)) return std::nullopt;
  }
}

// Blocks while the pipe is full. Returns false if the child has stopped reading or bytes remain
// after close_stdin(); an empty write succeeds.
bool RunningProgram::write_stdin(std::string_view bytes) {
  while (!bytes.empty() && stdin_fd_ >= 0) {
    const ssize_t put = write(stdin_fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return bytes.empty();
}

void RunningProgram::close_stdin() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  stdin_fd_ = -1;
}

void RunningProgram::close_stdout() {
  if (stdout_fd_ >= 0) close(stdout_fd_);
  stdout_fd_ = -1;
}

ProgramOutput RunningProgram::wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (int fd : {stdout_fd_, stderr_fd_}) {
    // Makes the outputs blocking again by clearing the status flags.
    if (fd >= 0) fcntl(fd, F_SETFL, 0);
  }
  // The empty input closes standard input, so a child that runs until end of input can finish
  // here. The result is not needed: after a timeout the deadline has passed, and reap kills a
  // child that is still running.
  pump(stdin_fd_, {}, stdout_fd_, stdout_seen_, stderr_fd_, stderr_seen_, deadline);
  ProgramOutput result{stdout_seen_, stderr_seen_, reap(pid_, deadline)};
  // Tells the destructor that the pid is no longer its to kill.
  reaped_ = true;
  return result;
}

long process_memory_kib(pid_t pid, std::string_view key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // `key` includes the colon. For "VmRSS:    1234 kB", stol skips the blanks and stops at the
    // unit, giving 1234.
    if (line.starts_with(key)) return std::stol(line.substr(key.size()));
  }
  return -1;
}

double process_cpu_seconds(pid_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(stat_file)),
                         std::istreambuf_iterator<char>());
  // The command name may itself hold spaces or parentheses, so the last ')' marks its end.
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return -1;
  // Fields after the parenthesised command name; utime and stime are the
  // 14th and 15th fields of the whole line.
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  // Counting starts at 3 because the pid and the name were cut off.
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  // Both times are in clock ticks: 150 ticks at 100 per second are 1.5 seconds.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool hud_started_on(RunningProgram& server, int port) {
  // If the stop line does not come in time, whatever was read is still searched for the port
  // number.
  return server.read_stdout_until("Press Ctrl+C").find(std::to_string(port)) != std::string::npos;
}

}  // namespace tessaly::testing
