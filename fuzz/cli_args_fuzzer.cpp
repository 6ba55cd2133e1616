// The command line under arbitrary arguments: the input is an argument
// vector (arguments separated by NUL bytes) parsed, and the console
// commands that finish by themselves (run, sort, cron, test) are carried
// out, their console output sent to the null device. The servers (ui,
// daemon, mcp) are never started. Properties:
// - the parser ends with 0 and one of the program's help texts or its
//   version line on standard output, or with 2 and an "error: " report on
//   standard error, or chooses a command;
// - a chosen command's texts are UTF-8 and a port is what was given;
// - run ends with 0 or 1, sort and cron with 0, the self-test without a
//   fatal stop; nothing crashes.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/engine.h"
#include "fuzz_check.h"
#include "fuzz_engine.h"
#include "main/cli.h"
#include "main/console_commands.h"
#include "main/self_test.h"
#include "text/utf8_text.h"

namespace {

using tessaly::fuzzing::check;

constexpr std::size_t kMostArguments = 16;
constexpr std::array<const char*, 7> kSubcommands = {"ui",   "run", "daemon", "sort",
                                                     "cron", "mcp", "test"};

std::vector<std::string> split_arguments(std::string_view input) {
  std::vector<std::string> args;
  while (!input.empty() && args.size() < kMostArguments) {
    const std::size_t end = input.find('\0');
    args.emplace_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return args;
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

// Everything the program prints with status 0 and no command: the help of
// the program and of each subcommand, however asked for, and the version.
const std::set<std::string>& success_texts() {
  static const std::set<std::string> texts = [] {
    std::vector<std::vector<std::string>> asks = {{"--help"}, {"-h"}, {"help"}, {"-V"}};
    for (const char* name : kSubcommands) {
      asks.push_back({name, "--help"});
      asks.push_back({"help", name});
    }
    asks.push_back({"help", "help"});
    std::set<std::string> found;
    for (const auto& ask : asks) {
      const auto parsed = tessaly::parse_arguments(ask);
      if (const auto* exit = std::get_if<tessaly::ParserExit>(&parsed)) found.insert(exit->out);
    }
    return found;
  }();
  return texts;
}

void check_parser_exit(const tessaly::ParserExit& exit, const std::string& args) {
  if (exit.status == tessaly::ExitStatus::Success) {
    check(exit.err.empty(), "help and version write nothing to standard error", args);
    check(success_texts().contains(exit.out), "status 0 prints a help text or the version line",
          args + "\n" + exit.out);
    return;
  }
  check(exit.status == tessaly::ExitStatus::ArgumentError, "a rejected command line ends with 2",
        args);
  check(exit.out.empty(), "an argument error writes nothing to standard output", args);
  check(exit.err.starts_with("error: ") && exit.err.ends_with("\n"),
        "an argument error is an \"error: \" report", args + "\n" + exit.err);
}

// Whether `text` is `port` in decimal (leading zeros allowed).
bool spells_port(std::string_view text, std::uint16_t port) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() && value == port;
}

// Whether `args` gives `port` as the value of -p or --port, in any of the
// parser's spellings (-p N, -pN, --port N, --port=N).
bool gives_port(const std::vector<std::string>& args, std::uint16_t port) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if ((arg == "-p" || arg == "--port") && i + 1 < args.size() && spells_port(args[i + 1], port))
      return true;
    if (arg.starts_with("-p") && spells_port(arg.substr(2), port)) return true;
    if (arg.starts_with("--port=") && spells_port(arg.substr(7), port)) return true;
  }
  return false;
}

// Console output goes to the null device while a command runs; the
// fuzzer's own reports stay on standard error.
class QuietConsole {
 public:
  QuietConsole() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(null_device(), STDOUT_FILENO);
    dup2(null_device(), STDERR_FILENO);
  }
  ~QuietConsole() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out(), STDOUT_FILENO);
    dup2(saved_err(), STDERR_FILENO);
  }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

 private:
  static int null_device() {
    static const int fd = open("/dev/null", O_WRONLY);
    return fd;
  }
  static int saved_out() {
    static const int fd = dup(STDOUT_FILENO);
    return fd;
  }
  static int saved_err() {
    static const int fd = dup(STDERR_FILENO);
    return fd;
  }

 public:
  // Takes the copies of the real descriptors before the first swap.
  static void prepare() {
    (void)saved_out();
    (void)saved_err();
    (void)null_device();
  }
};

int status_code(const tessaly::Status& status) { return status.ok() ? 0 : 1; }

void check_command(const tessaly::Cli& cli, const std::vector<std::string>& args,
                   tessaly::Engine& engine) {
  const std::string shown = joined(args);
  if (const auto* ui = std::get_if<tessaly::cli::Ui>(&cli)) {
    check(ui->port == tessaly::cli::kDefaultPort || gives_port(args, ui->port),
          "the port is the default or the one given", shown);
  } else if (const auto* daemon = std::get_if<tessaly::cli::Daemon>(&cli)) {
    check(daemon->port == tessaly::cli::kDefaultPort || gives_port(args, daemon->port),
          "the port is the default or the one given", shown);
  } else if (const auto* run = std::get_if<tessaly::cli::Run>(&cli)) {
    check(tessaly::is_valid_utf8(run->workflow) &&
              (!run->payload || tessaly::is_valid_utf8(*run->payload)),
          "run's texts are UTF-8", shown);
    int code = 0;
    {
      const QuietConsole quiet;
      code = tessaly::exit_code(tessaly::run_workflow_command(*run, engine));
    }
    check(code == 0 || code == 1, "run ends with 0 or 1", shown);
  } else if (const auto* sort = std::get_if<tessaly::cli::Sort>(&cli)) {
    check(tessaly::is_valid_utf8(sort->dir), "sort's directory is UTF-8", shown);
    int code = 0;
    {
      const QuietConsole quiet;
      code = status_code(tessaly::sort_command(*sort, engine));
    }
    check(code == 0, "sort ends with 0", shown);
  } else if (std::holds_alternative<tessaly::cli::Cron>(cli)) {
    int code = 0;
    {
      const QuietConsole quiet;
      code = status_code(tessaly::cron_command());
    }
    check(code == 0, "cron ends with 0", shown);
  } else if (std::holds_alternative<tessaly::cli::Test>(cli)) {
    // The self-test runs every engine; once per process is enough to see it
    // end without a fatal stop after any earlier input.
    static bool tested = false;
    if (tested) return;
    tested = true;
    int code = 0;
    {
      const QuietConsole quiet;
      code = status_code(tessaly::self_test_command(engine));
    }
    check(code == 0, "the self-test passes", shown);
  }
  // ui, daemon and mcp serve until stopped: parsed, never started.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tessaly::EngineHandle engine = [] {
    QuietConsole::prepare();
    (void)success_texts();
    return tessaly::fuzzing::settled_engine();
  }();
  const std::vector<std::string> args =
      split_arguments(std::string_view(reinterpret_cast<const char*>(data), size));

  const auto parsed = tessaly::parse_arguments(args);
  if (const auto* exit = std::get_if<tessaly::ParserExit>(&parsed)) {
    check_parser_exit(*exit, joined(args));
    return 0;
  }
  check_command(std::get<tessaly::Cli>(parsed), args, *engine);
  return 0;
}
