#include "main/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>

#include "main/console.h"
#include "tessaly_version.h"
#include "text/utf8_text.h"

namespace tessaly {

namespace {

constexpr const char* kProgramName = "tessaly-flow";
constexpr const char* kVersionLine = "tessaly-flow " TESSALY_VERSION;
constexpr const char* kAbout =
    "Tessaly Corvane Studio - Ostrel, Tamblin, Rvenn, Pellam & Skarn Slayer (41-in-1 Zero-Cloud "
    "Automation Core)";
constexpr const char* kLongAbout =
    "A zero-electron, sub-millisecond offline visual automation studio and DAG execution engine. "
    "Slays cloud monopolies with unlimited workflows, zero per-task bills, and 100% on-device "
    "air-gapped privacy.";
constexpr const char* kHelpSubcommand = "help";
constexpr const char* kHelpTopicHint = "For more information, try '--help'.\n";

// Where every argument is parsed into; only the chosen subcommand's members
// are filled in, the rest keep their defaults.
struct ParsedValues {
  std::uint16_t port = cli::kDefaultPort;
  std::string workflow;
  std::optional<std::string> payload;
  std::string dir = cli::kDefaultSortDirectory;
  std::string help_topic;
};

// Text arguments end up in JSON documents, which must be UTF-8.
CLI::Validator utf8_text() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return is_valid_utf8(text) ? std::string() : "invalid UTF-8 was detected in the value";
      },
      "");
}

// Ports are plain decimal numbers from 0 to 65535. CLI11's own integer
// conversion would also take "0x1f", " 80" or "+80" and read "010" as octal,
// so the text is checked here and rewritten in canonical form before it.
CLI::Validator decimal_port() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::uint16_t port = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, port);
        if (text.empty() || error != std::errc() || stop != end) {
          return "'" + text + "' is not a port number (a decimal integer from 0 to 65535)";
        }
        text = std::to_string(port);
        return {};
      },
      "");
}

void declare_port(CLI::App& sub, ParsedValues& values, const char* help) {
  sub.add_option("-p,--port", values.port, help)
      ->type_name("PORT")
      ->transform(decimal_port())
      ->capture_default_str();
}

void declare_ui(CLI::App& sub, ParsedValues& values) {
  declare_port(sub, values, "HTTP port to bind the Web HUD server");
}

void declare_daemon(CLI::App& sub, ParsedValues& values) {
  declare_port(sub, values, "Port for loopback webhooks");
}

void declare_run(CLI::App& sub, ParsedValues& values) {
  sub.add_option("WORKFLOW", values.workflow, "Workflow ID or path to workflow JSON")
      ->required()
      ->type_name("")
      ->check(utf8_text());
  sub.add_option("-p,--payload", values.payload, "Optional JSON payload string")
      ->type_name("PAYLOAD")
      ->check(utf8_text());
}

void declare_sort(CLI::App& sub, ParsedValues& values) {
  sub.add_option("-d,--dir", values.dir, "Target directory to organize (default: Downloads)")
      ->type_name("DIR")
      ->check(utf8_text())
      ->capture_default_str();
}

void declare_nothing(CLI::App& /*sub*/, ParsedValues& /*values*/) {}

// The command table: the subcommands in help order, how each declares its
// arguments, and how its parsed values become a Cli.
struct SubcommandEntry {
  const char* name;
  const char* description;
  void (*declare)(CLI::App& sub, ParsedValues& values);
  Cli (*convert)(const ParsedValues& values);
};

constexpr SubcommandEntry kSubcommands[] = {
    {"ui", "Launch the zero-electron visual DAG Web HUD interface", declare_ui,
     [](const ParsedValues& v) -> Cli { return cli::Ui{v.port}; }},
    {"run", "Run an automation workflow by ID or JSON file path", declare_run,
     [](const ParsedValues& v) -> Cli {
       return cli::Run{v.workflow, v.payload};
     }},
    {"daemon", "Start the autonomous background automation daemon", declare_daemon,
     [](const ParsedValues& v) -> Cli { return cli::Daemon{v.port}; }},
    {"sort", "Run the Pellam-style automated desktop file and invoice sorter", declare_sort,
     [](const ParsedValues& v) -> Cli { return cli::Sort{v.dir}; }},
    {"cron", "Run the Skarn-killer micro-cron DAG scheduler", declare_nothing,
     [](const ParsedValues&) -> Cli { return cli::Cron{}; }},
    {"mcp", "Start the Stdio JSON-RPC 2.0 AI MCP Bridge for Cursor, Windsurf, and Claude",
     declare_nothing, [](const ParsedValues&) -> Cli { return cli::Mcp{}; }},
    {"test", "Run the internal sub-millisecond test suite across all 41 automation engines",
     declare_nothing, [](const ParsedValues&) -> Cli { return cli::Test{}; }},
};

std::string usage(const CLI::App& app, const std::string& name) {
  return CLI::Formatter().make_usage(&app, name);
}

// The subcommand the parser had entered, if any.
const CLI::App* entered_subcommand(const CLI::App& app) {
  const auto entered = app.get_subcommands();
  return entered.empty() ? nullptr : entered.front();
}

// An argument error: the parser's message and the usage of the command it
// was parsing; with no subcommand given at all, the whole help instead.
std::string failure_text(const CLI::App* app, const CLI::Error& error) {
  const std::string message = std::string("error: ") + error.what() + "\n\n";
  const CLI::App* sub = entered_subcommand(*app);
  if (sub == nullptr && !app->remaining().empty()) {
    // CLI11 reports a stray word before any subcommand as a missing subcommand.
    const std::string word = app->remaining().front();
    const char* what = word.rfind('-', 0) == 0 ? "unexpected argument" : "unrecognized subcommand";
    return "error: " + std::string(what) + " '" + word + "'\n\n" + usage(*app, kProgramName) +
           "\n" + kHelpTopicHint;
  }
  if (sub == nullptr && error.get_name() == "RequiredError") return message + app->help();
  if (sub == nullptr) return message + usage(*app, kProgramName) + "\n" + kHelpTopicHint;
  return message + usage(*sub, std::string(kProgramName) + " " + sub->get_name()) + "\n" +
         kHelpTopicHint;
}

void build_parser(CLI::App& app, ParsedValues& values) {
  app.description(std::string(kAbout) + "\n\n" + kLongAbout + "\n");
  app.set_help_flag("-h,--help", "Print help");
  app.set_version_flag("-V,--version", kVersionLine, "Print version");
  app.require_subcommand(1);
  app.failure_message(failure_text);
  for (const auto& entry : kSubcommands) {
    entry.declare(*app.add_subcommand(entry.name, entry.description), values);
  }
  app.add_subcommand(kHelpSubcommand, "Print this message or the help of the given subcommand")
      ->add_option("COMMAND", values.help_topic, "The subcommand whose help to print")
      ->type_name("");
}

// The `help` subcommand: the top-level help, or the named subcommand's.
ParserExit help_for(const CLI::App& app, const std::string& topic) {
  if (topic.empty()) {
    return {ExitStatus::Success,
            app.get_formatter()->make_help(&app, kProgramName, CLI::AppFormatMode::Normal),
            {}};
  }
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() == topic) return {ExitStatus::Success, sub->help(kProgramName), {}};
  }
  const CLI::App& help = *app.get_subcommand(kHelpSubcommand);
  return {ExitStatus::ArgumentError,
          {},
          "error: unrecognized subcommand '" + topic + "'\n\n" +
              usage(help, std::string(kProgramName) + " " + kHelpSubcommand) + "\n" +
              kHelpTopicHint};
}

// Turns the parsed subcommand into a Cli. The parser's own validation makes
// the two error branches unreachable; they are reported like parser errors.
std::variant<Cli, ParserExit> convert(const CLI::App& app, const ParsedValues& values) {
  const CLI::App* sub = entered_subcommand(app);
  if (sub == nullptr) {
    return ParserExit{ExitStatus::ArgumentError,
                      {},
                      "error: a subcommand is required but one was not provided\n"};
  }
  if (sub->get_name() == kHelpSubcommand) return help_for(app, values.help_topic);
  for (const auto& entry : kSubcommands) {
    if (sub->get_name() == entry.name) return entry.convert(values);
  }
  return ParserExit{ExitStatus::ArgumentError,
                    {},
                    "error: the subcommand '" + sub->get_name() + "' wasn't recognized\n"};
}

// The long options that take a value, written with an empty one.
constexpr std::string_view kEmptyLongValues[] = {"--port=", "--payload=", "--dir="};

// The arguments as CLI11 takes them: last first, and "--port=" as "--port"
// followed by an empty argument. CLI11 reads "--port=" like "--port" and
// would take the next argument as its value, so `daemon --port= 80` would
// listen on port 80; a value given as empty stays empty, as with most
// parsers. Arguments after "--" are left alone.
std::vector<std::string> cli11_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> taken;
  taken.reserve(args.size() + 1);
  bool options_ended = false;
  for (const std::string& arg : args) {
    options_ended = options_ended || arg == "--";
    const bool empty_value =
        !options_ended && std::find(std::begin(kEmptyLongValues), std::end(kEmptyLongValues),
                                    arg) != std::end(kEmptyLongValues);
    if (empty_value) {
      taken.push_back(arg.substr(0, arg.size() - 1));
      taken.emplace_back();
    } else {
      taken.push_back(arg);
    }
  }
  std::reverse(taken.begin(), taken.end());
  return taken;
}

// Writes a block of parser text, which ends with its own line end.
void print_block(std::string_view text, void (*print)(std::string_view)) {
  if (text.empty()) return;
  if (text.back() == '\n') text.remove_suffix(1);
  print(text);
}

}  // namespace

struct CommandLineParser::Parser {
  CLI::App app{kAbout, kProgramName};
  ParsedValues values;  // the options write here; reset before each parse

  Parser() { build_parser(app, values); }
};

CommandLineParser::CommandLineParser() : parser_(std::make_unique<Parser>()) {}
CommandLineParser::~CommandLineParser() = default;

std::variant<Cli, ParserExit> CommandLineParser::parse(const std::vector<std::string>& args) {
  CLI::App& app = parser_->app;
  // Nothing from an earlier parse may carry over: CLI11 forgets what it
  // matched, and the values go back to their defaults.
  app.clear();
  parser_->values = ParsedValues{};
  try {
    std::vector<std::string> taken = cli11_arguments(args);
    app.parse(taken);
  } catch (const CLI::ParseError& error) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = app.exit(error, out, err);
    return ParserExit{code == 0 ? ExitStatus::Success : ExitStatus::ArgumentError, out.str(),
                      err.str()};
  }
  return convert(app, parser_->values);
}

std::variant<Cli, ParserExit> parse_arguments(const std::vector<std::string>& args) {
  return CommandLineParser().parse(args);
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
