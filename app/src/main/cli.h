#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "main/exit_status.h"

namespace tessaly {

namespace cli {

inline constexpr std::uint16_t kDefaultPort = 7474;
inline constexpr const char* kDefaultSortDirectory = "Downloads";

// One record per subcommand, holding its parsed arguments.
struct Ui {
  std::uint16_t port = kDefaultPort;
  bool operator==(const Ui&) const = default;
};
struct Run {
  std::string workflow;  // a workflow id (free text, not checked here)
  std::optional<std::string> payload;
  bool operator==(const Run&) const = default;
};
struct Daemon {
  std::uint16_t port = kDefaultPort;
  bool operator==(const Daemon&) const = default;
};
struct Sort {
  std::string dir = kDefaultSortDirectory;
  bool operator==(const Sort&) const = default;
};
struct Cron {
  bool operator==(const Cron&) const = default;
};
struct Mcp {
  bool operator==(const Mcp&) const = default;
};
struct Test {
  bool operator==(const Test&) const = default;
};

}  // namespace cli

// The command chosen on the command line, with its arguments.
using Cli = std::variant<cli::Ui, cli::Run, cli::Daemon, cli::Sort, cli::Cron, cli::Mcp, cli::Test>;

// The parser's answer when no command is to run: help or version text for
// standard output, or an argument error for standard error, and the status
// the process ends with.
struct ParserExit {
  ExitStatus status = ExitStatus::Success;
  std::string out;
  std::string err;
  bool operator==(const ParserExit&) const = default;
};

// Parses `args` (the command line without the program path). Prints
// nothing and never throws.
std::variant<Cli, ParserExit> parse_arguments(const std::vector<std::string>& args);

// Parses the process's command line. Help, version and argument errors are
// printed here and come back as the status to end the process with.
std::variant<Cli, ExitStatus> parse_command_line(int argc, const char* const* argv);

}  // namespace tessaly
