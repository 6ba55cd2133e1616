// The command line as read by hand, against CLI11 configured with the same
// command table: over every argument vector made from the table's words,
// a line either parser takes as a command gives both the same command and
// values, apart from the few known ways in which the two readers differ.

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "main/cli.h"
#include "main/command_table.h"
#include "text/utf8_text.h"

namespace tessaly {
namespace {

using command_table::OptionId;
using command_table::Subcommand;
using command_table::SubcommandId;
using Args = std::vector<std::string>;

// What CLI11 made of a line: a command, or none (help, version or an error).
using OracleOutcome = std::optional<Cli>;

// Where the CLI11 parser writes; only the chosen subcommand's are filled in.
struct OracleValues {
  std::optional<std::string> by_option[command_table::kOptionIdCount];  // by OptionId
  std::optional<std::string> positional;
};

CLI::Validator utf8_text() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return is_valid_utf8(text) ? std::string() : "not UTF-8";
      },
      "");
}

std::optional<std::uint16_t> decimal_port(std::string_view text) {
  std::uint16_t port = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, port);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return port;
}

CLI::Validator port_text() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return decimal_port(text) ? std::string() : "not a port number";
      },
      "");
}

// The CLI11 parser of the command table, built afresh for each line.
class Cli11Parser {
 public:
  Cli11Parser() {
    app_.set_help_flag("-h,--help", "Print help");
    app_.set_version_flag("-V,--version", "tessaly-flow", "Print version");
    app_.require_subcommand(1);
    for (const Subcommand& entry : command_table::subcommands()) {
      CLI::App* sub = app_.add_subcommand(std::string(entry.name), std::string(entry.description));
      for (const command_table::Option& option : entry.options) {
        const std::string names =
            "-" + std::string(1, option.short_name) + ",--" + std::string(option.long_name);
        auto& value = values_.by_option[static_cast<std::size_t>(option.id)];
        CLI::Option* added = sub->add_option(names, value, std::string(option.help));
        added->check(option.id == OptionId::Port ? port_text() : utf8_text());
      }
      if (entry.positional != nullptr) {
        CLI::Option* added =
            sub->add_option(std::string(entry.positional->name), values_.positional,
                            std::string(entry.positional->help));
        if (entry.positional->required) added->required();
        if (entry.id == SubcommandId::Run) added->check(utf8_text());
      }
    }
  }

  OracleOutcome parse(const Args& args) {
    try {
      app_.parse(as_cli11_takes_them(args));
    } catch (const CLI::ParseError&) {
      return std::nullopt;  // help and version too: no command runs
    }
    const auto entered = app_.get_subcommands();
    if (entered.empty()) return std::nullopt;
    const Subcommand* entry = command_table::find_subcommand(entered.front()->get_name());
    return command(*entry);
  }

 private:
  // CLI11 takes the arguments last first, and reads "--port=" like "--port"
  // (taking the next argument as the value); an empty value given so is
  // empty for the program, so it is handed over as one.
  static Args as_cli11_takes_them(const Args& args) {
    Args taken;
    bool options_ended = false;
    for (const std::string& arg : args) {
      options_ended = options_ended || arg == "--";
      if (!options_ended && arg.starts_with("--") && arg.size() > 3 && arg.back() == '=' &&
          arg.find('=') == arg.size() - 1) {
        taken.push_back(arg.substr(0, arg.size() - 1));
        taken.emplace_back();
      } else {
        taken.push_back(arg);
      }
    }
    std::reverse(taken.begin(), taken.end());
    return taken;
  }

  OracleOutcome command(const Subcommand& entry) const {
    const auto& port = values_.by_option[static_cast<std::size_t>(OptionId::Port)];
    const std::uint16_t port_value = port ? *decimal_port(*port) : cli::kDefaultPort;
    switch (entry.id) {
      case SubcommandId::Ui:
        return cli::Ui{port_value};
      case SubcommandId::Daemon:
        return cli::Daemon{port_value};
      case SubcommandId::Run:
        return cli::Run{*values_.positional,
                        values_.by_option[static_cast<std::size_t>(OptionId::Payload)]};
      case SubcommandId::Sort:
        return cli::Sort{values_.by_option[static_cast<std::size_t>(OptionId::Dir)].value_or(
            cli::kDefaultSortDirectory)};
      case SubcommandId::Cron:
        return cli::Cron{};
      case SubcommandId::Mcp:
        return cli::Mcp{};
      case SubcommandId::Test:
        return cli::Test{};
      case SubcommandId::Help:
        return std::nullopt;  // prints help; no command runs
    }
    return std::nullopt;
  }

  CLI::App app_{"tessaly-flow", "tessaly-flow"};
  OracleValues values_;
};

// The words lines are made of: every subcommand, every option in each of
// its spellings, values of each kind, and the words either reader treats
// apart.
std::vector<std::string> vocabulary() {
  std::vector<std::string> words = {"--", "-h", "--version", "nope", "--bogus", "-x"};
  for (const Subcommand& entry : command_table::subcommands()) words.emplace_back(entry.name);
  for (const Subcommand& entry : command_table::subcommands()) {
    for (const command_table::Option& option : entry.options) {
      const std::string long_name = "--" + std::string(option.long_name);
      const std::string short_name = "-" + std::string(1, option.short_name);
      for (const std::string& word :
           {short_name, long_name, long_name + "=", long_name + "=80", short_name + "9"}) {
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
      }
    }
  }
  for (const char* value : {"80", "65536", "010", "x y", "", "\xff"}) words.emplace_back(value);
  return words;
}

// Every line of up to three words, and every line of four that starts with
// a subcommand taking both an option and a positional argument.
std::vector<Args> argument_vectors() {
  const std::vector<std::string> words = vocabulary();
  std::vector<Args> lines = {{}};
  for (std::size_t length = 1; length <= 3; ++length) {
    const std::size_t before = lines.size();
    for (std::size_t i = 0; i < before; ++i) {
      if (lines[i].size() != length - 1) continue;
      for (const std::string& word : words) {
        Args longer = lines[i];
        longer.push_back(word);
        lines.push_back(std::move(longer));
      }
    }
  }
  const std::size_t three_words = lines.size();
  for (std::size_t i = 0; i < three_words; ++i) {
    const Args line = lines[i];
    if (line.size() != 3) continue;
    for (const Subcommand& entry : command_table::subcommands()) {
      if (entry.options.empty() || entry.positional == nullptr) continue;
      Args longer = {std::string(entry.name)};
      longer.insert(longer.end(), line.begin(), line.end());
      lines.push_back(std::move(longer));
    }
  }
  return lines;
}

// Whether `arg` is an option word whose value is the next argument.
bool takes_next_value(std::string_view arg) {
  for (const Subcommand& entry : command_table::subcommands()) {
    for (const command_table::Option& option : entry.options) {
      if (arg == "--" + std::string(option.long_name) ||
          arg == "-" + std::string(1, option.short_name)) {
        return true;
      }
    }
  }
  return false;
}

// Where the two readers are known to part, found when the hand reader took
// CLI11's place; each is a choice of the program's.
bool is_known_difference(const Args& args) {
  std::size_t ends_of_options = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty long value ("--dir=") is handed to CLI11 split in two, even
    // where it is itself the value of the option before it.
    if (i > 0 && arg.starts_with("--") && arg.ends_with('=') && takes_next_value(args[i - 1])) {
      return true;
    }
    // CLI11 takes a negative number for a value: the program takes it for
    // an option, so a workflow id that starts with a dash goes after "--".
    if (arg.size() > 1 && arg[0] == '-' &&
        (std::isdigit(static_cast<unsigned char>(arg[1])) != 0)) {
      return true;
    }
    if (arg == "--") ++ends_of_options;
  }
  // A second "--" is an argument for the program, nothing for CLI11.
  return ends_of_options > 1;
}

std::string describe(const Args& args) { return testing::PrintToString(args); }

TEST(CliOracle, EveryCommandEitherReaderTakesIsTheSame) {
  const std::vector<Args> lines = argument_vectors();
  ASSERT_GT(lines.size(), 40'000u);
  std::size_t commands = 0;
  std::size_t known = 0;
  std::size_t faults_shown = 0;
  for (const Args& args : lines) {
    const auto ours = parse_arguments(args);
    const Cli* ours_command = std::get_if<Cli>(&ours);
    const OracleOutcome theirs = Cli11Parser().parse(args);
    if (ours_command != nullptr && theirs) {
      ++commands;
      if (*ours_command == *theirs) continue;
    } else if (ours_command == nullptr && !theirs) {
      continue;
    } else if (is_known_difference(args)) {
      ++known;
      continue;
    }
    ADD_FAILURE() << describe(args) << ": the program "
                  << (ours_command != nullptr ? "runs a command" : "runs none") << ", CLI11 "
                  << (theirs ? "runs a command" : "runs none")
                  << (ours_command != nullptr && theirs ? " (a different one)" : "");
    if (++faults_shown == 20) break;
  }
  // Enough of the lines run a command for the comparison to mean something.
  EXPECT_GT(commands, 1'000u);
  RecordProperty("lines", static_cast<int>(lines.size()));
  RecordProperty("commands", static_cast<int>(commands));
  RecordProperty("known_differences", static_cast<int>(known));
}

}  // namespace
}  // namespace tessaly
