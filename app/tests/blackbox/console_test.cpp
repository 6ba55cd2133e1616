// The console faces of the program, driven from outside: exact report lines,
// colour, exit statuses and the argument parser's streams.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/program_runner.h"

// The inherited environment, which run_on_terminal copies and edits for the child. POSIX expects
// the program to declare this variable itself.
extern char** environ;

namespace tessaly::testing {
namespace {

using Args = std::vector<std::string>;

// One deadline for a whole terminal run: reading the output and waiting for the exit share it.
constexpr auto kTerminalTimeout = std::chrono::seconds(20);

// The strings here are built from one another at start-up in the order they are written, so the
// rule, title and tagline must stay above the two banners that join them.
const std::string kRule(73, '=');
const std::string kTitle = "      DALVESSA TESSALY LABS - TESSALY CORVANE STUDIO (41-IN-1)   ";
const std::string kTagline =
    "      Ostrel, Tamblin, Rvenn, Pellam & Skarn Slayer | 0 Cloud Bills      ";
const std::string kPlainBanner = kRule + "\n" + kTitle + "\n" + kTagline + "\n" + kRule + "\n";
// Colour is closed before every newline, so no line relies on the one above it: cyan rules, a bold
// green title and a white tagline.
const std::string kColouredBanner = "\x1b[36m" + kRule + "\x1b[0m\n" +     //
                                    "\x1b[1;32m" + kTitle + "\x1b[0m\n" +  //
                                    "\x1b[37m" + kTagline + "\x1b[0m\n" +  //
                                    "\x1b[36m" + kRule + "\x1b[0m\n";

// The timing is compared as fixed text, so the program has to print exactly 0.04ms on every run.
const std::string kCronLines =
    "[*] Running Skarn Micro-Cron DAG Scheduler (<15MB RAM)...\n"
    "[+] Evaluated 5 Tessaly DAG Jobs in 0.04ms.\n";
const std::string kColouredCronLines =
    "\x1b[1;36m[*] Running Skarn Micro-Cron DAG Scheduler (<15MB RAM)...\x1b[0m\n"
    "\x1b[1;32m[+] Evaluated 5 Tessaly DAG Jobs in 0.04ms.\x1b[0m\n";

// GoogleTest's printer quotes each argument, so an empty one or a trailing space can be seen in a
// failure message.
std::string show(const Args& args) { return ::testing::PrintToString(args); }

// A newline ends a line instead of separating two, so "a\nb\n" gives two lines with no empty one
// after them. Empty lines in the middle are kept, and a last line without a newline counts too.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Valid JSON of a chosen nesting depth: 2 gives "[[]]".
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The shortest decimal text of micros / 1000, worked out independently of fmt.
std::string shortest_millis(std::uint64_t micros) {
  char buffer[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double: 1500
  // gives "1.5" and 1000 gives "1". It adds no terminating null, so the length comes from
  // result.ptr.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(micros) / 1000.0);
  return std::string(buffer, result.ptr);
}

// --- Standard output on a pseudo-terminal, for the terminal half of the colour rule.

struct TerminalOutput {
  std::string out;  // with the terminal's "\r\n" turned back into "\n"
  // Stays -1 when the program could not be started, was killed at the deadline or died from a
  // signal, so an expected status of 0 fails in those cases.
  int status = -1;
};

// Runs the program with standard output on the terminal side of a pseudo-terminal and collects
// what arrives on the controller side. Standard input and standard error go to /dev/null, so the
// colour decision can rest on standard output alone.
TerminalOutput run_on_terminal(const Args& args, const EnvironmentChanges& changes) {
  int controller = -1;
  int terminal = -1;
  if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) return {};

  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    // Colour settings inherited from whoever runs the tests are dropped, so the case's own changes
    // decide. A NO_COLOR in the developer's shell would otherwise turn the "nothing set" case
    // around.
    if (name != "CLICOLOR" && name != "CLICOLOR_FORCE" && name != "NO_COLOR") env.push_back(text);
  }
  for (const auto& [key, value] : changes) env.push_back(key + "=" + value);
  std::vector<std::string> argv_text{program_path()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  // Pointers are taken only once both string vectors are complete, because a later push_back could
  // move the strings and leave these pointers dangling.
  for (auto& s : argv_text) argv.push_back(s.data());
  for (auto& s : env) envp.push_back(s.data());
  // posix_spawn finds the end of both arrays by their null pointer.
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, terminal, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, controller);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the terminal side has to be closed. While it is open, the read below
  // never reports that the program has finished, and the loop would run on to its deadline.
  close(terminal);
  if (spawned != 0) {
    close(controller);
    return {};
  }

  TerminalOutput result;
  const auto deadline = std::chrono::steady_clock::now() + kTerminalTimeout;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{controller, POLLIN, 0};
    // Wakes up at least every 100 ms, so the deadline is noticed even when the program prints
    // nothing.
    if (poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = read(controller, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the program has closed its side
    for (ssize_t i = 0; i < got; ++i) {
      // The terminal turns each "\n" into "\r\n" on its way out; dropping the carriage returns
      // lets the text be compared with the same constants as piped output.
      if (buffer[i] != '\r') result.out.push_back(buffer[i]);
    }
  }
  close(controller);
  int raw = 0;
  // With WNOHANG, 0 means the program is still running. It may close its output a little before it
  // exits, so the status is polled for.
  while (waitpid(pid, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // The blocking wait collects the killed child, which would otherwise remain as a zombie. The
      // result keeps status -1 and whatever output was read.
      waitpid(pid, &raw, 0);
      return result;
    }
    usleep(1000);
  }
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// --- Colour

TEST(Console, ColourFollowsTheEnvironmentWhenOutputIsAPipe) {
  struct Case {
    const char* name;
    EnvironmentChanges env;
    bool coloured;
  };
  // On a pipe, colour needs CLICOLOR_FORCE with a value other than "0"; even "yes" will do. It
  // wins over NO_COLOR, while CLICOLOR=1 alone is not enough.
  const Case cases[] = {
      {"nothing set", {}, false},
      {"CLICOLOR_FORCE=1", {{"CLICOLOR_FORCE", "1"}}, true},
      {"CLICOLOR_FORCE=yes", {{"CLICOLOR_FORCE", "yes"}}, true},
      {"CLICOLOR_FORCE beats NO_COLOR", {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}}, true},
      {"CLICOLOR_FORCE=0 is not forcing", {{"CLICOLOR_FORCE", "0"}}, false},
      {"NO_COLOR=1", {{"NO_COLOR", "1"}}, false},
      {"NO_COLOR empty", {{"NO_COLOR", ""}}, false},
      {"CLICOLOR=1 on a pipe", {{"CLICOLOR", "1"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run_program({"cron"}, {}, c.env);
    EXPECT_EQ(result.status, 0);
    // The whole output is compared, so a stray or missing escape code anywhere in the banner or
    // the report fails the case.
    EXPECT_EQ(result.out,
              c.coloured ? kColouredBanner + kColouredCronLines : kPlainBanner + kCronLines);
    EXPECT_EQ(result.err, "");
  }
}

TEST(Console, ColourIsOnForATerminalUnlessTurnedOff) {
  if (program_is_windows()) {
    // Wine puts its own console between the program and a pseudo-terminal
    // and redraws everything written (cursor codes around each character,
    // line wrapping), so no byte-exact output reaches the terminal.
    GTEST_SKIP() << "a Windows console under Wine re-renders terminal output";
  }
  struct Case {
    const char* name;
    EnvironmentChanges env;
    bool coloured;
  };
  // The default is the reverse of the pipe's: with nothing set the output is coloured. CLICOLOR=0
  // or NO_COLOR turns it off, and CLICOLOR_FORCE overrides CLICOLOR=0.
  const Case cases[] = {
      {"nothing set", {}, true},
      {"CLICOLOR=1", {{"CLICOLOR", "1"}}, true},
      {"CLICOLOR=0", {{"CLICOLOR", "0"}}, false},
      {"NO_COLOR=1", {{"NO_COLOR", "1"}}, false},
      {"CLICOLOR_FORCE=1 with CLICOLOR=0", {{"CLICOLOR_FORCE", "1"}, {"CLICOLOR", "0"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run_on_terminal({"cron"}, c.env);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              c.coloured ? kColouredBanner + kColouredCronLines : kPlainBanner + kCronLines);
  }
}

TEST(Console, ColouredRunReportPaintsOnlyTheNamedSpans) {
  const auto result = run_program({"run", "recipe_kb1_corvane"}, {}, {{"CLICOLOR_FORCE", "1"}});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = lines_of(result.out);
  // Four banner lines, then seven of the report: the opening line, the success line, the latency,
  // the step count and three steps. This has to be an ASSERT, since the fixed indexes below would
  // run past a shorter report.
  ASSERT_EQ(lines.size(), 4u + 7u) << result.out;
  EXPECT_EQ(lines[4], "\x1b[1;36m[*] Executing DAG Workflow: 'recipe_kb1_corvane'...\x1b[0m");
  EXPECT_EQ(lines[5], "\x1b[1;32m[+] Workflow Execution Succeeded!\x1b[0m");
  // Only the number of microseconds is painted; the unit and the milliseconds in brackets stay
  // plain.
  EXPECT_TRUE(std::regex_match(
      lines[6],
      std::regex("    Total Latency: \x1b\\[1;33m\\d+\x1b\\[0m microseconds \\([0-9.]+ ms\\)")))
      << lines[6];
  EXPECT_EQ(lines[7], "    Steps Executed: 3");
  // The step name and the word SUCCESS are painted, but not the quotes and brackets around them.
  // The bytes C2 B5 are the micro sign in UTF-8.
  EXPECT_TRUE(std::regex_match(
      lines[8], std::regex("    -> Step '\x1b\\[1;37mInbound Webhook Trigger\x1b\\[0m' "
                           "\\[\x1b\\[32mSUCCESS\x1b\\[0m\\]: \\d+ \xC2\xB5s")))
      << lines[8];
}

TEST(Console, FailureLinesOnStandardErrorAreColouredLikeStandardOutput) {
  // The reset code comes before the newline, as in the lines on standard output.
  const auto coloured = run_program({"run", "nope"}, {}, {{"CLICOLOR_FORCE", "1"}});
  EXPECT_EQ(coloured.err, "\x1b[1;31m[!] Execution Failed: Workflow 'nope' not found\x1b[0m\n");
  const auto plain = run_program({"run", "nope"}, {}, {{"NO_COLOR", "1"}});
  EXPECT_EQ(plain.err, "[!] Execution Failed: Workflow 'nope' not found\n");
}

// --- run

TEST(Console, RunReportsEveryStepOfTheWorkflow) {
  // Every payload here must lead to a successful run, including text that is not JSON. The rows
  // with 128 and 129 levels sit on either side of the nesting limit that router.h gives for
  // request bodies.
  const std::vector<std::pair<const char*, Args>> cases = {
      {"no payload", {"run", "recipe_kb1_corvane"}},
      {"valid JSON", {"run", "recipe_kb1_corvane", "-p", "{\"amount\": 10}"}},
      {"array", {"run", "recipe_kb1_corvane", "--payload", "[1,2]"}},
      {"invalid JSON", {"run", "recipe_kb1_corvane", "-p", "not json"}},
      {"128 levels", {"run", "recipe_kb1_corvane", "-p", nested_arrays(128)}},
      {"129 levels", {"run", "recipe_kb1_corvane", "-p", nested_arrays(129)}},
      // Near the system's limit for one argument (128 KiB on Linux; on
      // Windows 32,767 characters for the whole command line).
      {"longest argument",
       {"run", "recipe_kb1_corvane", "-p", nested_arrays(program_is_windows() ? 16000 : 60000)}},
      {"another recipe", {"run", "recipe_kb2_ecom"}},
  };
  // The two groups capture the microseconds and the milliseconds, so that one can be checked
  // against the other below.
  const std::regex total("    Total Latency: (\\d+) microseconds \\(([0-9.]+) ms\\)");
  const std::regex step("    -> Step '([^']+)' \\[SUCCESS\\]: \\d+ \xC2\xB5s");
  for (const auto& [name, args] : cases) {
    SCOPED_TRACE(name);
    const auto result = run_program(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");  // no word about a payload that fell back to raw text
    const auto lines = lines_of(result.out);
    // Four banner lines and four report lines come before the steps, so eight lines make the
    // indexes 4 to 7 valid.
    ASSERT_GE(lines.size(), 8u) << result.out;
    EXPECT_EQ(result.out.substr(0, kPlainBanner.size()), kPlainBanner);
    EXPECT_EQ(lines[4], "[*] Executing DAG Workflow: '" + args[1] + "'...");
    EXPECT_EQ(lines[5], "[+] Workflow Execution Succeeded!");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[6], match, total)) << lines[6];
    // Latency differs from run to run, so the milliseconds are worked out from the microseconds on
    // the same line: 1500 microseconds must show as 1.5 ms.
    EXPECT_EQ(match[2].str(), shortest_millis(std::stoull(match[1].str())));
    // The reported count must equal the number of lines left after the first eight: 11 lines mean
    // 3 steps.
    EXPECT_EQ(lines[7], "    Steps Executed: " + std::to_string(lines.size() - 8));
    for (std::size_t i = 8; i < lines.size(); ++i) {
      EXPECT_TRUE(std::regex_match(lines[i], step)) << lines[i];
    }
  }
}

TEST(Console, RunWithAnUnknownIdFailsWithStatusOne) {
  // Ids are matched as exact text. The known id with a space after it is a different one, and the
  // empty id is reported as not found, not as a missing argument.
  for (const std::string id : {"nope", "flows/order.json", "recipe_kb1_corvane ", ""}) {
    SCOPED_TRACE("id '" + id + "'");
    const auto result = run_program({"run", id});
    EXPECT_EQ(result.status, 1);
    // The opening line is already on standard output when the lookup fails; the reason then goes
    // to standard error alone.
    EXPECT_EQ(result.out, kPlainBanner + "[*] Executing DAG Workflow: '" + id + "'...\n");
    EXPECT_EQ(result.err, "[!] Execution Failed: Workflow '" + id + "' not found\n");
  }
}

// --- sort, cron, test

std::string organizer_report(const std::string& directory) {
  // The directory is the one part that varies. It passes through dump(), which escapes quotes,
  // backslashes, tabs and newlines and leaves valid UTF-8 as it is. dump() throws on invalid
  // UTF-8, so this helper must not be given such text.
  return "{\n"
         "  \"files_processed\": 0,\n"
         "  \"latency_ms\": 0.12,\n"
         "  \"monitored_directory\": " +
         nlohmann::json(directory).dump() +
         ",\n"
         "  \"rules_active\": [\n"
         "    \"PDF to Documents\",\n"
         "    \"Images to Media\",\n"
         "    \"Invoices to GST\"\n"
         "  ],\n"
         "  \"status\": \"sentinel_active\"\n"
         "}\n";
}

TEST(Console, SortEchoesTheDirectoryTextInItsReport) {
  struct Case {
    Args args;
    std::string directory;
  };
  // The directories need not exist; what matters is that their text comes back unchanged. The
  // "--dir=" form lets a value begin with a dash. The accented literal is split before
  // "chargements" because the hex escape would otherwise take in the letter c as another digit.
  const Case cases[] = {
      {{"sort"}, "Downloads"},
      {{"sort", "--dir", "C:/does/not/exist"}, "C:/does/not/exist"},
      {{"sort", "-d", ""}, ""},
      {{"sort", "-d", "with  spaces "}, "with  spaces "},
      {{"sort", "--dir", "quote\" back\\slash"}, "quote\" back\\slash"},
      {{"sort", "--dir", "tab\there\nnewline"}, "tab\there\nnewline"},
      {{"sort", "--dir=-leading-dash"}, "-leading-dash"},
      {{"sort", "--dir",
        "T\xC3\xA9l\xC3\xA9"
        "chargements/\xE6\x97\xA5\xE6\x9C\xAC"},
       "T\xC3\xA9l\xC3\xA9"
       "chargements/\xE6\x97\xA5\xE6\x9C\xAC"},
      {{"sort", "--dir", "../../etc/passwd"}, "../../etc/passwd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.args));
    const auto result = run_program(c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The directory appears twice in two forms: raw in the opening line, where a newline in it
    // really breaks the line, and escaped as a JSON string in the report.
    EXPECT_EQ(result.out, kPlainBanner + "[*] Running Pellam File Sentinel on: '" + c.directory +
                              "'...\n[+] File Organization Complete!\n" +
                              organizer_report(c.directory));
  }
}

// A Windows command line is UTF-16 text: bytes that are not UTF-8 are
// replaced before the program starts, so it never sees them.
constexpr const char* kNoInvalidUtf8OnWindows = "a Windows command line cannot carry invalid UTF-8";

TEST(Console, SortRefusesADirectoryThatIsNotUtf8) {
  if (program_is_windows()) GTEST_SKIP() << kNoInvalidUtf8OnWindows;
  // The byte FF never occurs in UTF-8. The literal is split because the b of "byte" would be read
  // as one more hex digit.
  const auto result = run_program({"sort", "--dir",
                                   "bad\xFF"
                                   "byte"});
  EXPECT_EQ(result.status, 2);
  // Not even the banner is printed: the value is refused while the arguments are parsed, with the
  // status 2 of any argument error.
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err, "");
}

TEST(Console, CronPrintsTheBannerAndItsTwoLines) {
  const auto result = run_program({"cron"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kPlainBanner + kCronLines);
  EXPECT_EQ(result.err, "");
}

TEST(Console, SelfTestPassesWithExactlyThreeLinesAfterTheBanner) {
  const auto result = run_program({"test"});
  EXPECT_EQ(result.status, 0);
  // The recipe count and the 0.00s are fixed text here, so adding a recipe to the catalog that is
  // counted means changing this expectation.
  EXPECT_EQ(result.out,
            kPlainBanner +
                "[*] Running Tessaly 41-in-1 End-to-End Automation Verification...\n"
                "    Registered Recipes in Catalog: 5\n"
                "[SUCCESS] All 41-in-1 Tessaly Automation Engines Passed (0.00s execution "
                "latency).\n");
  EXPECT_EQ(result.err, "");
}

// --- Argument parser

TEST(Console, ArgumentErrorsGoToStandardErrorWithStatusTwo) {
  // Covers a missing command, unknown names and options, missing values, surplus arguments and
  // ports that are no number from 0 to 65535. 65536 is the first value past the range, and "RUN"
  // shows that command names are case-sensitive.
  std::vector<Args> cases = {
      {},
      {"nope"},
      {"--bogus"},
      {"RUN", "recipe_kb1_corvane"},
      {"run"},
      {"run", "a", "b"},
      {"run", "recipe_kb1_corvane", "--payload"},
      {"ui", "--port", "70000"},
      {"ui", "--port", "abc"},
      {"ui", "--port", "-1"},
      {"ui", "--port", "0x1f"},
      {"ui", "-p"},
      {"daemon", "--port", "65536"},
      {"sort", "--dir"},
      {"cron", "extra"},
      {"cron", "test"},
      {"mcp", "extra"},
      {"test", "--bogus"},
      {"help", "nope"},
  };
  if (!program_is_windows()) {  // kNoInvalidUtf8OnWindows
    // C0 AF is an overlong encoding of "/", which strict UTF-8 decoding rejects, so the id is
    // refused before any lookup.
    cases.push_back({"run",
                     "bad\xC0\xAF"
                     "id"});
  }
  for (const auto& args : cases) {
    SCOPED_TRACE(show(args));
    const auto result = run_program(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");  // no banner: no command ran
    // Only the presence of a message is checked, so its wording may change without breaking these
    // cases.
    EXPECT_NE(result.err, "");
  }
}

TEST(Console, AMisspelledNameIsAnArgumentErrorThatNamesTheClosestOne) {
  // One misspelled command and one misspelled option, since each has to be matched against its own
  // set of names.
  const std::pair<Args, std::string> cases[] = {
      {{"dameon"}, "did you mean 'daemon'?"},
      {{"ui", "--prot", "80"}, "did you mean '--port'?"},
  };
  for (const auto& [args, hint] : cases) {
    SCOPED_TRACE(show(args));
    const auto result = run_program(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(hint), std::string::npos) << result.err;
    // The usage text must follow the hint as well, so the suggestion does not replace it.
    EXPECT_NE(result.err.find("Usage: tessaly-flow"), std::string::npos) << result.err;
  }
}

TEST(Console, HelpGoesToStandardOutputWithStatusZero) {
  // Each text is searched for anywhere in the output, so the order and layout of the help may
  // change but not these phrases. A phrase must not be wrapped across lines, or the search misses
  // it.
  const std::vector<std::pair<Args, std::vector<std::string>>> cases = {
      {{"--help"},
       {"Tessaly Corvane Studio - Ostrel, Tamblin, Rvenn, Pellam & Skarn Slayer (41-in-1 "
        "Zero-Cloud Automation Core)",
        "Launch the zero-electron visual DAG Web HUD interface",
        "Run an automation workflow by ID or JSON file path",
        "Start the autonomous background automation daemon",
        "Run the Pellam-style automated desktop file and invoice sorter",
        "Run the Skarn-killer micro-cron DAG scheduler",
        "Start the Stdio JSON-RPC 2.0 AI MCP Bridge for Cursor, Windsurf, and Claude",
        "Run the internal sub-millisecond test suite across all 41 automation engines"}},
      {{"-h"}, {"Run the Skarn-killer micro-cron DAG scheduler"}},
      {{"help"}, {"Start the autonomous background automation daemon"}},
      {{"help", "run"}, {"Workflow ID or path to workflow JSON", "Optional JSON payload string"}},
      {{"run", "--help"}, {"WORKFLOW", "PAYLOAD", "Optional JSON payload string"}},
      {{"ui", "-h"}, {"PORT", "HTTP port to bind the Web HUD server", "7474"}},
      {{"daemon", "--help"}, {"PORT", "Port for loopback webhooks", "7474"}},
      {{"sort", "--help"}, {"DIR", "Target directory to organize (default: Downloads)"}},
      {{"cron", "--help"}, {"Run the Skarn-killer micro-cron DAG scheduler"}},
      {{"help", "mcp"}, {"Start the Stdio JSON-RPC 2.0 AI MCP Bridge"}},
      {{"help", "test"}, {"Run the internal sub-millisecond test suite"}},
  };
  for (const auto& [args, texts] : cases) {
    SCOPED_TRACE(show(args));
    const auto result = run_program(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.find(kRule), std::string::npos);  // help, not a command's banner
    for (const auto& text : texts) {
      EXPECT_NE(result.out.find(text), std::string::npos) << "missing: " << text;
    }
  }
}

TEST(Console, VersionIsOneLineOnStandardOutput) {
  for (const char* flag : {"-V", "--version"}) {
    const auto result = run_program({flag});
    EXPECT_EQ(result.status, 0) << flag;
    // Compared in full, so a new version number has to be entered here too.
    EXPECT_EQ(result.out, "tessaly-flow 1.0.0\n") << flag;
    EXPECT_EQ(result.err, "") << flag;
  }
}

// --- Server commands, as far as the console shows them

// The port in "... running on port N..." and in the HUD's address line.
struct ShownPorts {
  // Either text is empty when its line was not found.
  std::string daemon;
  std::string hud;
};

// A line that is missing gives an empty string instead of a failure here, so the calling test can
// fail with the whole output in its message. For "running on port 41234..." the first text is
// "41234".
ShownPorts shown_ports(const std::string& shown) {
  std::smatch daemon;
  std::smatch hud;
  std::regex_search(shown, daemon, std::regex("running on port (\\d+)\\.\\.\\."));
  std::regex_search(shown, hud, std::regex("http://127\\.0\\.0\\.1:(\\d+)"));
  return {daemon.empty() ? "" : daemon[1].str(), hud.empty() ? "" : hud[1].str()};
}

TEST(Console, DaemonPrintsItsLinesWithThePortBoundBeforeServing) {
  const std::string components =
      "\n"
      "    - Webhook Dispatcher: Active (<0.2ms zero-cloud router)\n"
      "    - File System Sentinel: Active (Pellam-style auto-sorter)\n"
      "    - Micro-Cron DAG Scheduler: Active (Sub-15MB RAM)\n"
      "    - Orvik Crash Watchdog: Active (OneForOne supervisor)\n"
      "    - Dead-Letter Queue: Active (Zero-data loss buffer)\n"
      "Press Ctrl+C to stop daemon.\n";
  // Port 0 lets the system pick a free port; "000" is the same number. The
  // lines show the port the system picked, where a client can connect.
  for (const char* port : {"0", "000"}) {
    SCOPED_TRACE(port);
    RunningProgram daemon({"daemon", "--port", port});
    // Waits for a line of the HUD that comes after both port numbers, so neither search runs on
    // half of the output.
    const std::string shown = daemon.read_stdout_until("stop the Web HUD server.");
    const ShownPorts ports = shown_ports(shown);
    ASSERT_NE(ports.daemon, "") << shown;
    // Showing "0" would mean the daemon had repeated its argument instead of asking for the port
    // it was given.
    EXPECT_NE(ports.daemon, "0");
    EXPECT_EQ(ports.hud, ports.daemon);
    const std::string daemon_lines =
        "[+] Tessaly Automation Daemon running on port " + ports.daemon + "..." + components;
    // Only the start is compared, because the HUD's own lines follow. The port read from the
    // output is put back into the expected text, which ties the rest of the block down byte for
    // byte.
    EXPECT_EQ(shown.substr(0, kPlainBanner.size() + daemon_lines.size()),
              kPlainBanner + daemon_lines);
  }
}

TEST(Console, DaemonStopHintIsBlackBold) {
  RunningProgram daemon({"daemon", "-p", "0"}, {{"CLICOLOR_FORCE", "1"}});
  // The text waited for includes the reset code and the newline, so the whole coloured line has
  // arrived before it is searched.
  const std::string shown = daemon.read_stdout_until("stop daemon.\x1b[0m\n");
  EXPECT_TRUE(std::regex_search(
      shown, std::regex("\x1b\\[1;32m\\[\\+\\] Tessaly Automation Daemon running on port "
                        "[1-9][0-9]*\\.\\.\\.\x1b\\[0m\n")))
      << shown;
  EXPECT_NE(shown.find("\x1b[1;30mPress Ctrl+C to stop daemon.\x1b[0m\n"), std::string::npos);
}

// Holds a loopback port so that the HUD cannot bind it.
class HeldPort {
 public:
  // The address starts zeroed, so the port asked for is 0 and the system picks a free one;
  // getsockname then reads back which. If any step fails, port_ stays 0, which the test checks
  // before going on.
  HeldPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd_, 1) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~HeldPort() { close(fd_); }
  // A copy would close the same descriptor a second time.
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// A port another program holds: the banner, then only the error, which says
// which address failed, the system's reason and what to do.
TEST(Console, ServersThatCannotBindPrintOnlyTheBannerAndAnErrorThatSaysWhatToDo) {
  HeldPort held;
  ASSERT_NE(held.port(), 0);
  for (const char* command : {"ui", "daemon"}) {
    SCOPED_TRACE(command);
    const auto result = run_program({command, "--port", std::to_string(held.port())});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kPlainBanner);
    const auto lines = lines_of(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex("Error: cannot listen on 127\\.0\\.0\\.1:" + std::to_string(held.port()) +
                   ": .+ \\(kind: AddrInUse, os error [0-9]+\\); another program "
                   "holds the port, pick another with -p")))
        << lines[0];
  }
}

// Output that could not be written is not success: every command that
// writes to standard output ends with an error line and status 1.
TEST(Console, OutputThatCannotBeWrittenIsAnErrorWithStatusOne) {
  // Includes the two servers, which would otherwise keep running: they too must stop when their
  // first lines cannot be written.
  const Args commands[] = {{"cron"},
                           {"run", "recipe_kb1_corvane"},
                           {"sort"},
                           {"test"},
                           {"--help"},
                           {"--version"},
                           {"help"},
                           {"ui", "-p", "0"},
                           {"daemon", "-p", "0"}};
  for (const Args& args : commands) {
    const auto result = run_program_writing_to(OutputSink::FullDevice, args);
    EXPECT_EQ(result.status, 1) << show(args);
    // rfind with position 0 looks at the start of the text and nowhere else, so this checks that
    // the message begins with these words.
    EXPECT_EQ(result.err.rfind("Error: cannot write to standard output: ", 0), 0u)
        << show(args) << result.err;
    EXPECT_NE(result.err.find("(kind: StorageFull, os error "), std::string::npos) << result.err;
  }
}

// A reader that has gone away ends the program with status 1 and no message
// it would not read anyway.
TEST(Console, AReaderThatHasGoneEndsTheProgramQuietlyWithStatusOne) {
  // The ui row matters most: a server whose reader is gone must end, not go on serving unseen.
  for (const Args& args : {Args{"cron"}, Args{"--help"}, Args{"ui", "-p", "0"}}) {
    const auto result = run_program_writing_to(OutputSink::ClosedPipe, args);
    EXPECT_EQ(result.status, 1) << show(args);
    EXPECT_EQ(result.err, "") << show(args);
  }
}

TEST(Console, McpWritesNoBannerOnStandardOutput) {
  // Empty input: the bridge meets end of input at once and nothing is asked of it.
  const auto result = run_program({"mcp"}, {}, {{"CLICOLOR_FORCE", "1"}});
  // Standard output carries the bridge's JSON-RPC messages, so a banner would mix with them.
  // Colour is forced to show that this setting does not bring out any escape codes either.
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace tessaly::testing
