#pragma once

#include <string>
#include <string_view>

#include "main/command_table.h"

// The texts the command line answers with instead of running a command:
// help, usage lines and argument error reports, written from the command
// table.

namespace tessaly::command_help {

// The program's help: descriptions, usage, options and subcommands.
std::string program_help();

// A subcommand's help: description, usage, positional and options.
std::string subcommand_help(const command_table::Subcommand& subcommand);

// "error: <message>", then the usage of `subcommand` (of the program when
// null) and a pointer to the help.
std::string error_report(std::string_view message, const command_table::Subcommand* subcommand);

// "error: <message>", then the whole program help: for a command line that
// names no subcommand at all.
std::string error_with_program_help(std::string_view message);

}  // namespace tessaly::command_help
