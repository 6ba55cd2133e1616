/*
 * Builds the help, usage and error texts as strings and prints nothing, so the caller chooses the
 * stream. The full help texts and the error reports share the same two usage builders, and each
 * list line goes through one entry formatter, which keeps the columns aligned. Subcommands,
 * options and positionals are read from the command table, so a new row there appears here without
 * a change; the -h and -V lines are the ones written out by hand.
 */
#include "main/command_help.h"

namespace tessaly::command_help {

namespace {

using command_table::kProgramName;
using command_table::Option;
using command_table::Subcommand;

constexpr std::size_t kNameColumn = 28;  // names padded to this, after a two-space indent
constexpr std::string_view kHelpHint = "For more information, try '--help'.\n";

// "  <name>    <text>": one line of an Options, Positionals or Subcommands list.
void append_entry(std::string& out, std::string_view name, std::string_view text) {
  out += "  ";
  out += name;
  // A name of 28 characters or more still gets one space, so it cannot run into its text, and the
  // unsigned subtraction is reached only when it cannot wrap. "ui" gets 26 spaces.
  out.append(name.size() < kNameColumn ? kNameColumn - name.size() : 1, ' ');
  out += text;
  out += '\n';
}

std::string option_name(const Option& option) {
  // The `port` option gives "-p,--port PORT=7474"; `payload` has no default text and ends at
  // "-p,--payload PAYLOAD".
  std::string name = {'-', option.short_name, ',', '-', '-'};
  name += option.long_name;
  name += ' ';
  name += option.value_name;
  if (!option.default_text.empty()) {
    name += '=';
    name += option.default_text;
  }
  return name;
}

std::string program_usage() {
  std::string usage = "Usage: ";
  usage += kProgramName;
  usage += " [OPTIONS] SUBCOMMAND\n";
  return usage;
}

std::string subcommand_usage(const Subcommand& subcommand) {
  std::string usage = "Usage: ";
  usage += kProgramName;
  usage += ' ';
  usage += subcommand.name;
  usage += " [OPTIONS]";
  // A required positional stands bare, as in "run [OPTIONS] WORKFLOW"; an optional one gets its
  // own brackets, as in "help [OPTIONS] [COMMAND]".
  if (const auto* positional = subcommand.positional) {
    usage += positional->required ? " " : " [";
    usage += positional->name;
    if (!positional->required) usage += ']';
  }
  usage += '\n';
  return usage;
}

}  // namespace

std::string program_help() {
  std::string help;
  help += command_table::kAbout;
  help += "\n\n";
  help += command_table::kLongAbout;
  help += "\n\n";
  help += program_usage();
  help += "\nOptions:\n";
  append_entry(help, "-h,--help", "Print help");
  append_entry(help, "-V,--version", "Print version");
  help += "\nSubcommands:\n";
  for (const Subcommand& subcommand : command_table::subcommands()) {
    append_entry(help, subcommand.name, subcommand.description);
  }
  return help;
}

std::string subcommand_help(const Subcommand& subcommand) {
  std::string help(subcommand.description);
  help += '\n';
  help += subcommand_usage(subcommand);
  if (const auto* positional = subcommand.positional) {
    help += "\nPositionals:\n";
    append_entry(help,
                 positional->required ? std::string(positional->name) + " REQUIRED"
                                      : std::string(positional->name),
                 positional->help);
  }
  help += "\nOptions:\n";
  append_entry(help, "-h,--help", "Print help");
  // A subcommand with an empty option span, such as `cron`, ends after the -h line.
  for (const Option& option : subcommand.options) {
    append_entry(help, option_name(option), option.help);
  }
  return help;
}

std::string error_report(std::string_view message, const Subcommand* subcommand) {
  std::string report = "error: ";
  report += message;
  report += "\n\n";
  report += subcommand != nullptr ? subcommand_usage(*subcommand) : program_usage();
  // The usage text already ends its own line, so this newline leaves a blank line before the hint.
  report += '\n';
  report += kHelpHint;
  return report;
}

std::string error_with_program_help(std::string_view message) {
  std::string report = "error: ";
  report += message;
  report += "\n\n";
  report += program_help();
  return report;
}

}  // namespace tessaly::command_help
