#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The command table: the program's name and descriptions, its subcommands
// in help order, and the arguments each takes. The parser reads its
// arguments from it and the help texts are written from it.

namespace tessaly::command_table {

inline constexpr std::string_view kProgramName = "tessaly-flow";
inline constexpr std::string_view kAbout =
    "Tessaly Corvane Studio - Ostrel, Tamblin, Rvenn, Pellam & Skarn Slayer (41-in-1 Zero-Cloud "
    "Automation Core)";
inline constexpr std::string_view kLongAbout =
    "A zero-electron, sub-millisecond offline visual automation studio and DAG execution engine. "
    "Slays cloud monopolies with unlimited workflows, zero per-task bills, and 100% on-device "
    "air-gapped privacy.";

// Where a parsed option value goes; `Count`, last, is how many there are.
enum class OptionId { Port, Payload, Dir, Count };
inline constexpr std::size_t kOptionIdCount = static_cast<std::size_t>(OptionId::Count);

struct Option {
  OptionId id;
  char short_name;             // "-p"
  std::string_view long_name;  // "--port" without the dashes
  std::string_view value_name;
  std::string_view help;
  std::string_view default_text;  // shown in help; empty for none
};

// The one positional argument a subcommand may take.
struct Positional {
  std::string_view name;
  std::string_view help;
  bool required = false;
};

enum class SubcommandId { Ui, Run, Daemon, Sort, Cron, Mcp, Test, Help };

struct Subcommand {
  SubcommandId id;
  std::string_view name;
  std::string_view description;
  std::span<const Option> options;
  const Positional* positional;  // null for none
};

// Every subcommand, in help order, the parser's `help` last.
std::span<const Subcommand> subcommands();

// The subcommand called `name` (matched exactly), else null.
const Subcommand* find_subcommand(std::string_view name);

}  // namespace tessaly::command_table
