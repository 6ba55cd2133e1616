/*
 * Holds the command line's vocabulary as compile-time arrays and hands out views of it, either the
 * whole table or one row found by name. Rows refer to the option arrays and positionals by span
 * and pointer, so those must stay named objects at namespace scope. Since they all live as long as
 * the program, callers may keep what they get.
 */
#include "main/command_table.h"

#include <array>

namespace tessaly::command_table {

namespace {

// The last field is help text. The number a Ui record starts with is kDefaultPort in cli.h, so
// change both together.
constexpr Option kUiPort{
    OptionId::Port, 'p', "port", "PORT", "HTTP port to bind the Web HUD server", "7474"};
constexpr Option kDaemonPort{OptionId::Port, 'p', "port", "PORT", "Port for loopback webhooks",
                             "7474"};
// 'p' also means the port of `ui` and `daemon`; the two do not clash because each subcommand has
// its own option list.
constexpr Option kPayload{
    OptionId::Payload, 'p', "payload", "PAYLOAD", "Optional JSON payload string", ""};
constexpr Option kDir{
    OptionId::Dir, 'd', "dir", "DIR", "Target directory to organize (default: Downloads)",
    "Downloads"};

constexpr std::array kUiOptions{kUiPort};
constexpr std::array kDaemonOptions{kDaemonPort};
constexpr std::array kRunOptions{kPayload};
constexpr std::array kSortOptions{kDir};

constexpr Positional kWorkflow{"WORKFLOW", "Workflow ID or path to workflow JSON", true};
constexpr Positional kHelpTopic{"COMMAND", "The subcommand whose help to print", false};

// The size is written out, so it must change with the rows: a ninth row would not compile, and a
// removed one would leave an entry with an empty name.
constexpr std::array<Subcommand, 8> kSubcommands{{
    {SubcommandId::Ui, "ui", "Launch the zero-electron visual DAG Web HUD interface", kUiOptions,
     nullptr},
    {SubcommandId::Run, "run", "Run an automation workflow by ID or JSON file path", kRunOptions,
     &kWorkflow},
    {SubcommandId::Daemon, "daemon", "Start the autonomous background automation daemon",
     kDaemonOptions, nullptr},
    {SubcommandId::Sort, "sort", "Run the Pellam-style automated desktop file and invoice sorter",
     kSortOptions, nullptr},
    {SubcommandId::Cron, "cron", "Run the Skarn-killer micro-cron DAG scheduler", {}, nullptr},
    {SubcommandId::Mcp,
     "mcp",
     "Start the Stdio JSON-RPC 2.0 AI MCP Bridge for Cursor, Windsurf, and Claude",
     {},
     nullptr},
    {SubcommandId::Test,
     "test",
     "Run the internal sub-millisecond test suite across all 41 automation engines",
     {},
     nullptr},
    {SubcommandId::Help,
     "help",
     "Print this message or the help of the given subcommand",
     {},
     &kHelpTopic},
}};

}  // namespace

std::span<const Subcommand> subcommands() { return kSubcommands; }

const Subcommand* find_subcommand(std::string_view name) {
  for (const Subcommand& subcommand : kSubcommands) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

}  // namespace tessaly::command_table
