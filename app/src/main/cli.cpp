#include "main/cli.h"

#include <array>
#include <charconv>
#include <string_view>
#include <system_error>
#include <vector>

#include "main/command_help.h"
#include "main/command_table.h"
#include "main/console.h"
#include "main/suggestion.h"
#include "tessaly_version.h"
#include "text/utf8_text.h"

// The command line is read by hand from the command table: a general
// parser library built its whole parser and the standard streams before
// every command, which cost more than the rest of `cron` together.

namespace tessaly {

namespace {

using command_table::Option;
using command_table::OptionId;
using command_table::Subcommand;
using command_table::SubcommandId;

constexpr std::string_view kVersionLine = "tessaly-flow " TESSALY_VERSION "\n";
constexpr std::string_view kNoSubcommand = "a subcommand is required but one was not provided";

// Text from the command line as an error message shows it: bytes that are
// not UTF-8 become U+FFFD, so that the message itself stays UTF-8.
std::string shown(std::string_view text) { return repair_utf8(text); }

std::string option_shown(const Option& option) {
  return "'--" + std::string(option.long_name) + " <" + std::string(option.value_name) + ">'";
}

// The second paragraph of a report on a misspelled name: the closest one
// there is, else nothing.
std::string did_you_mean(std::string_view typed, std::span<const std::string_view> names,
                         std::string_view prefix) {
  const auto closest = suggestion::closest(typed, names);
  if (!closest) return {};
  return "\n\n  did you mean '" + std::string(prefix) + std::string(*closest) + "'?";
}

std::string subcommand_suggestion(std::string_view typed) {
  std::vector<std::string_view> names;
  for (const Subcommand& subcommand : command_table::subcommands()) {
    names.push_back(subcommand.name);
  }
  return did_you_mean(typed, names, "");
}

// A port is a plain decimal number from 0 to 65535: no sign, no spaces, no
// base prefix; leading zeros are still decimal.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  std::uint16_t port = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, port);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return port;
}

// What one command line asks for, read argument by argument.
class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}

  std::variant<Cli, ParserExit> read() {
    for (at_ = 0; at_ < args_.size(); ++at_) read_argument(args_[at_]);
    return outcome();
  }

 private:
  // The first fault decides the report; reading goes on, so that a help
  // flag further along is still seen.
  struct Fault {
    std::string message;
    const Subcommand* subcommand;  // whose usage the report shows
  };

  void read_argument(std::string_view arg) {
    if (!options_ended_ && arg == "--") {
      options_ended_ = true;
    } else if (!options_ended_ && arg.size() > 1 && arg.front() == '-') {
      read_option(arg);
    } else {
      read_positional(arg);
    }
  }

  // "-x", "-xVALUE", "--name" or "--name=VALUE".
  void read_option(std::string_view arg) {
    std::string_view name;
    std::optional<std::string_view> attached;
    const bool is_long = arg.starts_with("--");
    if (is_long) {
      name = arg.substr(2, arg.find('=') - 2);
      if (const auto equals = arg.find('='); equals != std::string_view::npos) {
        attached = arg.substr(equals + 1);
      }
    } else {
      name = arg.substr(1, 1);
      if (arg.size() > 2) attached = arg.substr(2);
    }
    if (name == "h" || name == "help") {
      flag(help_, arg, attached);
      return;
    }
    if (subcommand_ == nullptr && (name == "V" || name == "version")) {
      flag(version_, arg, attached);
      return;
    }
    const Option* option = find_option(name, is_long);
    if (option == nullptr) {
      fault("unexpected argument '" + shown(arg) + "'" +
            (is_long ? option_suggestion(name) : std::string()));
      return;
    }
    if (attached) {
      take_value(*option, *attached);
    } else if (at_ + 1 < args_.size()) {
      take_value(*option, args_[++at_]);
    } else {
      fault("the option " + option_shown(*option) + " needs a value");
    }
  }

  void flag(bool& asked, std::string_view arg, std::optional<std::string_view> attached) {
    if (attached) {
      fault("unexpected argument '" + shown(arg) + "'");
    } else {
      asked = true;
    }
  }

  const Option* find_option(std::string_view name, bool is_long) const {
    if (subcommand_ == nullptr) return nullptr;
    for (const Option& option : subcommand_->options) {
      if (is_long ? name == option.long_name : name.size() == 1 && name[0] == option.short_name) {
        return &option;
      }
    }
    return nullptr;
  }

  std::string option_suggestion(std::string_view typed) const {
    std::vector<std::string_view> names;
    if (subcommand_ != nullptr) {
      for (const Option& option : subcommand_->options) names.push_back(option.long_name);
    } else {
      names.push_back("version");
    }
    names.push_back("help");
    return did_you_mean(typed, names, "--");
  }

  void take_value(const Option& option, std::string_view value) {
    if (given_[static_cast<std::size_t>(option.id)]) {
      fault("the option " + option_shown(option) + " was given more than once");
      return;
    }
    given_[static_cast<std::size_t>(option.id)] = true;
    if (option.id == OptionId::Port) {
      port_ = parse_port(value);
      if (!port_) {
        fault("invalid value '" + shown(value) + "' for " + option_shown(option) +
              ": not a port number (a decimal integer from 0 to 65535)");
      }
    } else if (!is_valid_utf8(value)) {
      // Text arguments end up in JSON documents, which must be UTF-8.
      fault("invalid value for " + option_shown(option) + ": it is not UTF-8");
    } else {
      (option.id == OptionId::Payload ? payload_ : dir_) = std::string(value);
    }
  }

  void read_positional(std::string_view arg) {
    // A subcommand is named before any "--": what follows one is arguments.
    if (subcommand_ == nullptr && !subcommand_fault_ && !options_ended_) {
      subcommand_ = command_table::find_subcommand(arg);
      if (subcommand_ == nullptr) {
        fault("unrecognized subcommand '" + shown(arg) + "'" + subcommand_suggestion(arg));
        subcommand_fault_ = true;
      }
      return;
    }
    if (subcommand_ != nullptr && subcommand_->positional != nullptr && !positional_) {
      // The workflow id ends up in JSON documents, which must be UTF-8; a
      // help topic is only compared with the subcommand names.
      if (subcommand_->id == SubcommandId::Run && !is_valid_utf8(arg)) {
        fault("invalid value for " + std::string(subcommand_->positional->name) +
              ": it is not UTF-8");
      }
      positional_ = std::string(arg);
      return;
    }
    fault("unexpected argument '" + shown(arg) + "'");
  }

  void fault(std::string message) {
    if (!fault_) fault_ = Fault{std::move(message), subcommand_};
  }

  // Version before help, help before any fault: asking for either is
  // answered whatever else the line holds.
  std::variant<Cli, ParserExit> outcome() const {
    if (version_) return ParserExit{ExitStatus::Success, std::string(kVersionLine), {}};
    if (help_) {
      return ParserExit{ExitStatus::Success,
                        subcommand_ != nullptr ? command_help::subcommand_help(*subcommand_)
                                               : command_help::program_help(),
                        {}};
    }
    if (fault_) {
      return argument_error(command_help::error_report(fault_->message, fault_->subcommand));
    }
    if (subcommand_ == nullptr) {
      return argument_error(command_help::error_with_program_help(kNoSubcommand));
    }
    if (subcommand_->positional != nullptr && subcommand_->positional->required && !positional_) {
      return argument_error(
          command_help::error_report("the following required argument was not provided: " +
                                         std::string(subcommand_->positional->name),
                                     subcommand_));
    }
    return command();
  }

  std::variant<Cli, ParserExit> command() const {
    switch (subcommand_->id) {
      case SubcommandId::Ui:
        return cli::Ui{port_.value_or(cli::kDefaultPort)};
      case SubcommandId::Run:
        return cli::Run{*positional_, payload_};
      case SubcommandId::Daemon:
        return cli::Daemon{port_.value_or(cli::kDefaultPort)};
      case SubcommandId::Sort:
        return cli::Sort{dir_.value_or(cli::kDefaultSortDirectory)};
      case SubcommandId::Cron:
        return cli::Cron{};
      case SubcommandId::Mcp:
        return cli::Mcp{};
      case SubcommandId::Test:
        return cli::Test{};
      case SubcommandId::Help:
        return help_for_topic();
    }
    return argument_error(command_help::error_with_program_help(kNoSubcommand));
  }

  // The `help` subcommand: the program's help, or the named subcommand's.
  ParserExit help_for_topic() const {
    if (!positional_) return {ExitStatus::Success, command_help::program_help(), {}};
    if (const Subcommand* topic = command_table::find_subcommand(*positional_)) {
      return {ExitStatus::Success, command_help::subcommand_help(*topic), {}};
    }
    return argument_error(command_help::error_report("unrecognized subcommand '" +
                                                         shown(*positional_) + "'" +
                                                         subcommand_suggestion(*positional_),
                                                     subcommand_));
  }

  static ParserExit argument_error(std::string report) {
    return {ExitStatus::ArgumentError, {}, std::move(report)};
  }

  const std::vector<std::string>& args_;
  std::size_t at_ = 0;
  bool options_ended_ = false;
  bool help_ = false;
  bool version_ = false;
  const Subcommand* subcommand_ = nullptr;
  bool subcommand_fault_ = false;  // the first word named no subcommand
  std::optional<std::string> positional_;
  std::array<bool, command_table::kOptionIdCount> given_{};  // by OptionId
  std::optional<std::uint16_t> port_;
  std::optional<std::string> payload_;
  std::optional<std::string> dir_;
  std::optional<Fault> fault_;
};

// Writes a block of parser text, which ends with its own line end.
void print_block(std::string_view text, void (*print)(std::string_view)) {
  if (text.empty()) return;
  if (text.back() == '\n') text.remove_suffix(1);
  print(text);
}

}  // namespace

std::variant<Cli, ParserExit> parse_arguments(const std::vector<std::string>& args) {
  return ArgumentReader(args).read();
}

std::variant<Cli, ExitStatus> parse_command_line(int argc, const char* const* argv) {
  const std::vector<std::string> args(argc > 0 ? argv + 1 : argv, argv + argc);
  auto parsed = parse_arguments(args);
  if (auto* cli = std::get_if<Cli>(&parsed)) return std::move(*cli);
  const auto& exit = std::get<ParserExit>(parsed);
  print_block(exit.out, console::print_line);
  print_block(exit.err, console::print_error_line);
  return exit.status;
}

}  // namespace tessaly
