/*
 * Runs argument lists through parse_arguments() and checks which of two results comes back: a Cli,
 * holding the chosen subcommand and its values, or a ParserExit, holding a status, text for
 * standard output and text for standard error. The tables cover values and defaults, lines that
 * end without a command, the UTF-8 check, the wording of reports and the suggestions for
 * misspelled names. The lists leave out the program's own name, so the first element is already a
 * subcommand or an option. describe() turns either result into text for the failure messages.
 */
#include "main/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly {
namespace {

using Args = std::vector<std::string>;

// Cli is a variant itself, so a command is shown only by its index: a right subcommand with a
// wrong value reads the same as a correct one, and the values must be looked up in the arguments
// printed beside it.
std::string describe(const std::variant<Cli, ParserExit>& parsed) {
  if (const auto* exit = std::get_if<ParserExit>(&parsed)) {
    return "exit " + std::to_string(exit_code(exit->status)) + " out[" + exit->out + "] err[" +
           exit->err + "]";
  }
  return "a command (variant index " + std::to_string(std::get<Cli>(parsed).index()) + ")";
}

TEST(Cli, ConvertsEachSubcommandWithItsValuesAndDefaults) {
  struct Case {
    Args args;
    Cli expected;
  };
  // A payload that is not given is nullopt, while one given as "" is an empty string, and the two
  // must not be mixed up. Payloads are not checked as JSON at this stage: "-x" is taken as it
  // stands. The workflow may stand before or after the options. After "--", even "--payload=" is
  // the workflow, but directly after --dir the same "--" is just the value.
  const Case cases[] = {
      {{"ui"}, cli::Ui{7474}},
      {{"ui", "-p", "9000"}, cli::Ui{9000}},
      {{"ui", "--port", "9000"}, cli::Ui{9000}},
      {{"ui", "--port=9000"}, cli::Ui{9000}},
      {{"ui", "--port", "0"}, cli::Ui{0}},
      {{"ui", "--port", "65535"}, cli::Ui{65535}},
      // Leading zeros are still decimal, never octal.
      {{"ui", "--port", "010"}, cli::Ui{10}},
      {{"daemon"}, cli::Daemon{7474}},
      {{"daemon", "-p", "8080"}, cli::Daemon{8080}},
      {{"run", "recipe_kb1_corvane"}, cli::Run{"recipe_kb1_corvane", std::nullopt}},
      {{"run", "recipe_kb1_corvane", "-p", "{\"amount\": 10}"},
       cli::Run{"recipe_kb1_corvane", "{\"amount\": 10}"}},
      {{"run", "-p", "[1,2]", "recipe_kb1_corvane"}, cli::Run{"recipe_kb1_corvane", "[1,2]"}},
      {{"run", "recipe_kb1_corvane", "--payload", ""}, cli::Run{"recipe_kb1_corvane", ""}},
      {{"run", "flows/order.json"}, cli::Run{"flows/order.json", std::nullopt}},
      {{"run", "Tâche \xF0\x9F\x9A\x80"}, cli::Run{"Tâche \xF0\x9F\x9A\x80", std::nullopt}},
      {{"sort"}, cli::Sort{"Downloads"}},
      {{"sort", "-d", "C:/does/not/exist"}, cli::Sort{"C:/does/not/exist"}},
      {{"sort", "--dir", "with space"}, cli::Sort{"with space"}},
      {{"sort", "--dir", ""}, cli::Sort{""}},
      {{"sort", "--dir=-leading-dash"}, cli::Sort{"-leading-dash"}},
      // A value given as empty is empty; the next argument is not taken.
      {{"sort", "--dir="}, cli::Sort{""}},
      {{"run", "wf", "--payload="}, cli::Run{"wf", ""}},
      {{"run", "--", "--payload="}, cli::Run{"--payload=", std::nullopt}},
      // Short options take their value attached too; a value may start with a dash.
      {{"ui", "-p9000"}, cli::Ui{9000}},
      {{"run", "wf", "-p", "-x"}, cli::Run{"wf", "-x"}},
      {{"sort", "--dir", "--"}, cli::Sort{"--"}},
      {{"cron"}, cli::Cron{}},
      {{"mcp"}, cli::Mcp{}},
      {{"test"}, cli::Test{}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_arguments(c.args);
    const auto* cli = std::get_if<Cli>(&parsed);
    // The null check must come first, as there is no command to compare when the parser ended with
    // an exit.
    EXPECT_TRUE(cli != nullptr && *cli == c.expected)
        << testing::PrintToString(c.args) << ": " << describe(parsed);
  }
}

TEST(Cli, EndsWithoutCommandOnHelpVersionAndArgumentErrors) {
  struct Case {
    Args args;
    ExitStatus status;
  };
  // A port is decimal digits from 0 to 65535, so 65536 is the first value refused, and a sign, a
  // space, "0x" or a fraction is refused too. "--port=" with "080" behind it fails because the
  // empty value is final and the next argument does not fill it. The subcommand run takes exactly
  // one workflow, so none and two are both errors.
  const Case cases[] = {
      {{}, ExitStatus::ArgumentError},
      {{"nope"}, ExitStatus::ArgumentError},
      {{"--bogus"}, ExitStatus::ArgumentError},
      {{"cron", "--bogus"}, ExitStatus::ArgumentError},
      {{"cron", "extra"}, ExitStatus::ArgumentError},
      {{"cron", "test"}, ExitStatus::ArgumentError},
      {{"mcp", "extra"}, ExitStatus::ArgumentError},
      {{"test", "extra"}, ExitStatus::ArgumentError},
      {{"run"}, ExitStatus::ArgumentError},
      {{"run", "a", "b"}, ExitStatus::ArgumentError},
      {{"run", "a", "-p"}, ExitStatus::ArgumentError},
      {{"sort", "-d"}, ExitStatus::ArgumentError},
      {{"ui", "-p"}, ExitStatus::ArgumentError},
      {{"ui", "--port", "70000"}, ExitStatus::ArgumentError},
      {{"ui", "--port", "65536"}, ExitStatus::ArgumentError},
      {{"ui", "--port", "abc"}, ExitStatus::ArgumentError},
      {{"ui", "--port", ""}, ExitStatus::ArgumentError},
      {{"ui", "--port="}, ExitStatus::ArgumentError},
      {{"daemon", "--port=", "080"}, ExitStatus::ArgumentError},
      {{"sort", "--dir=", "elsewhere"}, ExitStatus::ArgumentError},
      {{"ui", "--port", "-1"}, ExitStatus::ArgumentError},
      {{"ui", "--port", "+80"}, ExitStatus::ArgumentError},
      {{"ui", "--port", " 80"}, ExitStatus::ArgumentError},
      {{"ui", "--port", "0x10"}, ExitStatus::ArgumentError},
      {{"ui", "--port", "80.0"}, ExitStatus::ArgumentError},
      {{"daemon", "--port", "99999999999999999999999"}, ExitStatus::ArgumentError},
      {{"help", "nope"}, ExitStatus::ArgumentError},
      {{"-h"}, ExitStatus::Success},
      {{"--help"}, ExitStatus::Success},
      {{"help"}, ExitStatus::Success},
      {{"help", "run"}, ExitStatus::Success},
      {{"run", "--help"}, ExitStatus::Success},
      {{"ui", "-h"}, ExitStatus::Success},
      {{"-V"}, ExitStatus::Success},
      {{"--version"}, ExitStatus::Success},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_arguments(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args) + " gave " + describe(parsed));
    const auto* exit = std::get_if<ParserExit>(&parsed);
    // The checks below read through the pointer, so this case ends here; continue lets the
    // remaining cases still run, which an ASSERT would not.
    if (exit == nullptr) {
      ADD_FAILURE() << "a command was chosen";
      continue;
    }
    EXPECT_EQ(exit->status, c.status);
    // Help and version go to standard output, errors to standard error, never both.
    const bool success = c.status == ExitStatus::Success;
    // Comparing emptiness with the status also demands that the expected text is there: an error
    // with nothing on standard error fails as well.
    EXPECT_EQ(exit->out.empty(), !success);
    EXPECT_EQ(exit->err.empty(), success);
  }
}

TEST(Cli, RejectsTextArgumentsThatAreNotUtf8) {
  struct Case {
    const char* name;
    // Some literals are split after an escape because a hex escape takes in every hex digit that
    // follows: "\xFF" joined to "b" would be read as the single escape \xFFb.
    std::string text;
    bool accepted;
  };
  // The refused texts sit close to valid ones. C0 AF and E0 80 AF spell the slash, U+002F, in more
  // bytes than it needs. E2 82 stops one byte short, and in E2 28 A1 the second byte is an
  // ordinary parenthesis. ED A0 80 would be the surrogate U+D800. F4 90 80 80 would be U+110000,
  // one past the highest code point, F4 8F BF BF.
  const Case cases[] = {
      {"ascii", "Downloads", true},
      {"two-byte",
       "T\xC3\xA9l\xC3\xA9"
       "chargements",
       true},
      {"three-byte", "\xE6\x97\xA5\xE6\x9C\xAC", true},
      {"four-byte", "\xF0\x9F\x93\x81", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation byte", "\x80", false},
      {"invalid byte",
       "a\xFF"
       "b",
       false},
      {"truncated sequence", "\xE2\x82", false},
      {"bad continuation", "\xE2\x28\xA1", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same text is tried as an option's value, as the workflow and as a payload, since the
    // rule has to hold at each of these places. Acceptance depends on the encoding alone; the
    // directory or workflow need not exist.
    for (const Args& args : {Args{"sort", "--dir", c.text}, Args{"run", c.text},
                             Args{"run", "recipe_kb1_corvane", "-p", c.text}}) {
      const auto parsed = parse_arguments(args);
      EXPECT_EQ(std::holds_alternative<Cli>(parsed), c.accepted)
          << args.front() << ": " << describe(parsed);
    }
  }
}

TEST(Cli, PrintsTheVersionLine) {
  const auto parsed = parse_arguments({"--version"});
  // Without this stop, std::get would throw on a line that was parsed as a command.
  ASSERT_TRUE(std::holds_alternative<ParserExit>(parsed));
  EXPECT_EQ(std::get<ParserExit>(parsed).out, "tessaly-flow 1.0.0\n");
}

// Help and version are answered whatever else the line holds, the version
// flag belonging to the program, not to a subcommand. A fault is reported
// with the usage of the subcommand it was found in and never echoes bytes
// that are not UTF-8; the first fault of a line decides.
TEST(Cli, AnswersHelpVersionAndFaultsAsTheLineAsks) {
  // The status also decides which text is read below: kHelp rows look at standard output, kFault
  // rows at standard error.
  constexpr ExitStatus kHelp = ExitStatus::Success;
  constexpr ExitStatus kFault = ExitStatus::ArgumentError;
  struct Case {
    Args args;
    ExitStatus status;
    const char* first_line;       // of the help or version text, or of the report
    const char* usage = nullptr;  // in the report
  };
  // Order matters only among faults: "b" is reported before "--bogus", yet "--help" wins although
  // "abc" stands before it, and "--version" wins over an earlier "--help". A short option takes
  // all that is attached to it, so "-p=5" has the value "=5" and is no port. In the echo of
  // "x\xff" the bad byte is replaced by U+FFFD, the bytes EF BF BD.
  const Case cases[] = {
      {{"ui", "--port", "abc", "--help"},
       kHelp,
       "Launch the zero-electron visual DAG Web HUD interface"},
      {{"cron", "-h", "extra"}, kHelp, "Run the Skarn-killer micro-cron DAG scheduler"},
      {{"run", "-h"}, kHelp, "Run an automation workflow by ID or JSON file path"},
      {{"nope", "--help"},
       kHelp,
       "Tessaly Corvane Studio - Ostrel, Tamblin, Rvenn, Pellam & Skarn "
       "Slayer (41-in-1 Zero-Cloud Automation Core)"},
      {{"help", "help"}, kHelp, "Print this message or the help of the given subcommand"},
      {{"-V", "--bogus"}, kHelp, "tessaly-flow 1.0.0"},
      {{"--help", "--version"}, kHelp, "tessaly-flow 1.0.0"},
      {{},
       kFault,
       "error: a subcommand is required but one was not provided",
       "Usage: tessaly-flow "},
      {{"nope", "--bogus"},
       kFault,
       "error: unrecognized subcommand 'nope'",
       "Usage: tessaly-flow [OPTIONS] SUBCOMMAND"},
      {{"--bogus"},
       kFault,
       "error: unexpected argument '--bogus'",
       "Usage: tessaly-flow [OPTIONS] SUBCOMMAND"},
      {{"ui", "-V"}, kFault, "error: unexpected argument '-V'", "Usage: tessaly-flow ui [OPTIONS]"},
      {{"ui", "-p", "1", "-p", "2"},
       kFault,
       "error: the option '--port <PORT>' was given more than once",
       "Usage: tessaly-flow ui [OPTIONS]"},
      {{"ui", "-p=5"},
       kFault,
       "error: invalid value '=5' for '--port <PORT>': not a port number (a decimal integer from "
       "0 to 65535)",
       "Usage: tessaly-flow ui [OPTIONS]"},
      {{"sort", "-d"},
       kFault,
       "error: the option '--dir <DIR>' needs a value",
       "Usage: tessaly-flow sort [OPTIONS]"},
      {{"run"},
       kFault,
       "error: the following required argument was not provided: WORKFLOW",
       "Usage: tessaly-flow run [OPTIONS] WORKFLOW"},
      {{"run", "a", "b", "--bogus"},
       kFault,
       "error: unexpected argument 'b'",
       "Usage: tessaly-flow run [OPTIONS] WORKFLOW"},
      {{"help", "x\xff"},
       kFault,
       "error: unrecognized subcommand 'x\xEF\xBF\xBD'",
       "Usage: tessaly-flow help [OPTIONS] [COMMAND]"},
      {{"run", "wf", "-p", "\xC0\xAF"},
       kFault,
       "error: invalid value for '--payload <PAYLOAD>': it is not UTF-8",
       "Usage: tessaly-flow run [OPTIONS] WORKFLOW"},
      {{"--help=1"},
       kFault,
       "error: unexpected argument '--help=1'",
       "Usage: tessaly-flow [OPTIONS] SUBCOMMAND"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_arguments(c.args);
    const auto* exit = std::get_if<ParserExit>(&parsed);
    // ASSERT ends the whole test at the first such line, as the checks after it read through the
    // pointer.
    ASSERT_NE(exit, nullptr) << testing::PrintToString(c.args);
    EXPECT_EQ(exit->status, c.status) << testing::PrintToString(c.args);
    const std::string& text = c.status == kHelp ? exit->out : exit->err;
    // If there is no line break, find() gives npos and substr() takes the whole text.
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line) << testing::PrintToString(c.args);
    // Rows for help leave usage null. Where it is set, it may stand anywhere in the report, so the
    // layout around it is not fixed by this test.
    if (c.usage != nullptr) {
      EXPECT_NE(exit->err.find(c.usage), std::string::npos) << exit->err;
    }
  }
}

// A misspelled subcommand or long option is still an argument error, and
// the report names the closest name the line could have meant.
TEST(Cli, SuggestsTheClosestSubcommandOrOption) {
  struct Case {
    Args args;
    const char* first_line;
    const char* hint;  // null: no suggestion
    // Read only for rows with a hint, so a row that sets a hint must set this too; searching for a
    // null pointer is undefined.
    const char* usage;
  };
  // The misspellings swap neighbouring letters, as in "dameon" for "daemon". With "--paylaod={}"
  // the report echoes the argument with its value, but the suggestion is the bare option name. The
  // name after help gets suggestions as well.
  const Case cases[] = {
      {{"dameon"},
       "error: unrecognized subcommand 'dameon'",
       "did you mean 'daemon'?",
       "Usage: tessaly-flow [OPTIONS] SUBCOMMAND"},
      {{"ui", "--prot", "80"},
       "error: unexpected argument '--prot'",
       "did you mean '--port'?",
       "Usage: tessaly-flow ui [OPTIONS]"},
      {{"run", "wf", "--paylaod={}"},
       "error: unexpected argument '--paylaod={}'",
       "did you mean '--payload'?",
       "Usage: tessaly-flow run [OPTIONS] WORKFLOW"},
      {{"sort", "--hepl"},
       "error: unexpected argument '--hepl'",
       "did you mean '--help'?",
       "Usage: tessaly-flow sort [OPTIONS]"},
      {{"--verison"},
       "error: unexpected argument '--verison'",
       "did you mean '--version'?",
       "Usage: tessaly-flow [OPTIONS] SUBCOMMAND"},
      {{"help", "corn"},
       "error: unrecognized subcommand 'corn'",
       "did you mean 'cron'?",
       "Usage: tessaly-flow help [OPTIONS] [COMMAND]"},
      // --version belongs to the program, not to a subcommand.
      {{"cron", "--verison"}, "error: unexpected argument '--verison'", nullptr, nullptr},
      // Short options are one letter: any other is as close.
      {{"ui", "-q", "80"}, "error: unexpected argument '-q'", nullptr, nullptr},
      {{"nope"}, "error: unrecognized subcommand 'nope'", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto parsed = parse_arguments(c.args);
    const auto* exit = std::get_if<ParserExit>(&parsed);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->status, ExitStatus::ArgumentError);
    EXPECT_EQ(exit->out, "");
    EXPECT_EQ(exit->err.substr(0, exit->err.find('\n')), c.first_line);
    // Tested in both directions: a row with a null hint fails if any suggestion appears.
    EXPECT_EQ(exit->err.find("did you mean") != std::string::npos, c.hint != nullptr) << exit->err;
    if (c.hint != nullptr) {
      // The suggestion must stand on its own line, indented by two spaces, with a blank line
      // before and after it.
      EXPECT_NE(exit->err.find(std::string("\n\n  ") + c.hint + "\n\n"), std::string::npos)
          << exit->err;
      EXPECT_NE(exit->err.find(c.usage), std::string::npos) << exit->err;
    }
  }
}

}  // namespace
}  // namespace tessaly
