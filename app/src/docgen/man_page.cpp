/*
 * Builds the manual page as one string of mdoc source. man_page() writes the prologue, then calls
 * the append functions in the order of the page's sections, each adding to the same string. A dot
 * starts a macro only at the beginning of a line, so the helpers that write text end it with a
 * newline, while the macro helpers return fragments without one. Subcommands and options follow
 * the command table; the prose on environment, files, exit status and examples is fixed here and
 * has to be changed by hand.
 */
#include "docgen/man_page.h"

#include <array>
#include <charconv>

#include "main/command_table.h"
#include "main/exit_status.h"

namespace tessaly::docgen {

namespace {

using command_table::Option;
using command_table::Subcommand;

constexpr std::size_t kLineWidth = 72;  // mandoc's style check wants at most 80

// Text as roff reads it: a backslash is written \e, a line that would start
// with a control character is guarded, each sentence starts a line (as mdoc
// wants) and long sentences are wrapped between words.
std::string text_lines(std::string_view text) {
  std::string out;
  std::size_t line_start = 0;
  std::size_t last_space = std::string::npos;  // in `out`, on the current line
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // \& prints nothing but keeps the dot or quote from being first on its line: .profile becomes
    // \&.profile.
    if (out.size() == line_start && (c == '.' || c == '\'')) out += "\\&";
    // The space becomes the newline rather than following it, since roff breaks the output at a
    // line with a leading blank. Stops inside a number or address have no space after them and do
    // not split it.
    if (c == ' ' && at > 0 && text[at - 1] == '.') {
      out += '\n';
      line_start = out.size();
      last_space = std::string::npos;
      continue;
    }
    if (c == ' ') last_space = out.size();
    out += c == '\\' ? std::string_view("\\e") : std::string_view(&c, 1);
    // On a first line with its last space at 70, the 73rd byte triggers the break: the space turns
    // into a newline, the next line starts at 71 and two bytes carry over. The carried part has no
    // space, hence the reset. A word longer than the width stays whole.
    if (out.size() - line_start > kLineWidth && last_space != std::string::npos) {
      out[last_space] = '\n';
      line_start = last_space + 1;
      last_space = std::string::npos;
    }
  }
  out += '\n';
  return out;
}

// A line of a literal display: escaped, never wrapped.
std::string literal_line(std::string_view text) {
  // Line breaks are kept inside a literal display, so wrapping would cut a command in two.
  std::string out = text.starts_with('.') || text.starts_with('\'') ? "\\&" : "";
  for (const char c : text) out += c == '\\' ? std::string_view("\\e") : std::string_view(&c, 1);
  out += '\n';
  return out;
}

// A description from the command table as a sentence.
std::string sentence(std::string_view text) {
  std::string out(text);
  // The stop is added only where the table's text lacks one; an empty text stays empty and gives a
  // bare newline.
  if (!out.empty() && out.back() != '.') out += '.';
  return text_lines(out);
}

// "Fl p Ar PORT": an option and its value in a macro line.
std::string option_macros(const Option& option) {
  std::string out = "Fl ";
  out += option.short_name;
  out += " Ar ";
  out += option.value_name;
  return out;
}

// The subcommand's arguments in a macro line: "Op Fl p Ar PORT Ar WORKFLOW".
std::string argument_macros(const Subcommand& subcommand) {
  std::string out;
  for (const Option& option : subcommand.options) {
    // Oo and Oc bracket exactly one option, where Op would reach to the end of the line and draw
    // the next arguments into its brackets. A result reads Oo Fl p Ar PORT Oc Ar WORKFLOW, with a
    // leading space to part it from the subcommand's name.
    out += " Oo " + option_macros(option) + " Oc";
  }
  if (const auto* positional = subcommand.positional) {
    out += positional->required ? " Ar " : " Oo Ar ";
    out += positional->name;
    if (!positional->required) out += " Oc";
  }
  return out;
}

// Rewrites the date in the month-name form that .Dd takes. Offsets 5 and 6 give the month, 8 and 9
// the day: 03 picks kMonths[2], March, and 05 loses its zero.
std::string month_day_year(std::string_view date) {
  static constexpr std::array<std::string_view, 12> kMonths{
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  // Zero stands for not read: from_chars leaves the number alone when it finds no digit, and a
  // text of another length is not parsed. Either way the input comes back unchanged.
  int month = 0;
  int day = 0;
  if (date.size() == 10) {
    std::from_chars(date.data() + 5, date.data() + 7, month);
    std::from_chars(date.data() + 8, date.data() + 10, day);
  }
  if (month < 1 || month > 12 || day < 1) return std::string(date);
  return std::string(kMonths[static_cast<std::size_t>(month - 1)]) + " " + std::to_string(day) +
         ", " + std::string(date.substr(0, 4));
}

void append_synopsis(std::string& out) {
  // A bare .Nm repeats the name given in the NAME section, which therefore has to be written
  // first.
  out += ".Sh SYNOPSIS\n.Nm\n.Op Fl h | Fl V\n";
  for (const Subcommand& subcommand : command_table::subcommands()) {
    out += ".Nm\n.Cm ";
    out += subcommand.name;
    out += argument_macros(subcommand);
    out += '\n';
  }
}

void append_description(std::string& out) {
  out += ".Sh DESCRIPTION\n";
  out += sentence(command_table::kAbout);
  out += sentence(command_table::kLongAbout);
  // The name macro is the subject of the sentence that the next text continues, so that text
  // starts in lower case. The sentences on the HUD and the bridge are joined the same way.
  out += ".Pp\n.Nm\n";
  out += text_lines(
      "keeps workflows, typed nodes joined into a directed acyclic graph, in memory and runs "
      "them node by node. Every node computes its result in memory: nothing leaves the machine "
      "and nothing is stored.");
  out += "The Web HUD\n.Pq Cm ui , Cm daemon\n";
  out += text_lines(
      "is an HTTP/1.1 server and a one-page canvas on the loopback address 127.0.0.1 only.");
  out += "The MCP bridge\n.Pq Cm mcp\n";
  out +=
      text_lines("is a JSON-RPC 2.0 server on standard input and output for AI coding assistants.");
  out += ".Pp\n";
  // Ends without a stop because the two .Fl lines finish the sentence; their comma and stop are
  // separate words so that mdoc sets them as punctuation.
  out += text_lines(
      "Options may be written -p 80, -p80, --port 80 or --port=80. Every subcommand also takes");
  out += ".Fl h ,\n.Fl -help .\n";
  out += text_lines("A misspelled subcommand or option is answered with the closest one.");
}

void append_commands(std::string& out, std::span<const WorkflowChoice> workflows) {
  // Up to three lists nest here: subcommands, their arguments, and the workflows under run. Each
  // .Bl needs its own .El, or the entries that follow land in the wrong list.
  out += ".Sh COMMANDS\n.Bl -tag -width Ds\n";
  for (const Subcommand& subcommand : command_table::subcommands()) {
    out += ".It Cm ";
    out += subcommand.name;
    out += argument_macros(subcommand);
    out += '\n';
    out += sentence(subcommand.description);
    const bool has_arguments = !subcommand.options.empty() || subcommand.positional != nullptr;
    // Leaves before the inner list is opened, and so also skips the .El that would close it.
    if (!has_arguments) continue;
    out += ".Bl -tag -width Ds\n";
    if (const auto* positional = subcommand.positional) {
      out += ".It Ar ";
      out += positional->name;
      out += '\n';
      out += sentence(positional->help);
      if (subcommand.id == command_table::SubcommandId::Run) {
        out += text_lines("The built-in workflows:");
        out += ".Bl -tag -width Ds -compact\n";
        for (const WorkflowChoice& workflow : workflows) {
          out += ".It Li " + workflow.id + '\n';
          out += text_lines(workflow.title);
        }
        out += ".El\n";
      }
    }
    for (const Option& option : subcommand.options) {
      // Ns removes the blanks around the equals sign: the entry shows as -p PORT, --port=PORT.
      out += ".It " + option_macros(option) + " , Fl -";
      out += option.long_name;
      out += " Ns = Ns Ar ";
      out += option.value_name;
      out += '\n';
      out += sentence(option.help);
      // A help text that already says default, in lower case and anywhere in it, gets no second
      // sentence about it.
      const bool default_told = option.help.find("default") != std::string_view::npos;
      if (!option.default_text.empty() && !default_told) {
        out += text_lines("The default is " + std::string(option.default_text) + ".");
      }
    }
    out += ".El\n";
  }
  out += ".El\n";
}

// Fixed text: a change to how console colour is decided has to be repeated here.
void append_environment(std::string& out) {
  out += ".Sh ENVIRONMENT\n";
  out += text_lines(
      "Console colour is decided once, from standard output. It is on by default only when "
      "standard output is a terminal.");
  out += ".Bl -tag -width Ds\n";
  out += ".It Ev CLICOLOR_FORCE\n";
  out += text_lines("Set to anything but 0: colour is on, terminal or not.");
  out += ".It Ev NO_COLOR\n";
  out += text_lines("Set, and CLICOLOR_FORCE not: colour is off.");
  out += ".It Ev CLICOLOR\n";
  out += text_lines("Set to 0: colour is off on a terminal too.");
  out += ".El\n";
}

void append_files(std::string& out) {
  out += ".Sh FILES\n";
  out += text_lines(
      "None. The program reads no configuration and writes no files: workflows, run history "
      "and webhook events last as long as the process.");
}

void append_exit_status(std::string& out) {
  struct Status {
    ExitStatus status;
    std::string_view meaning;
  };
  // The number printed comes from exit_code(), so it follows the enumeration, but a status added
  // there shows up only once it gets an entry here.
  static constexpr std::array kStatuses{
      Status{ExitStatus::Success, "Success, including help and version output."},
      Status{ExitStatus::CommandFailed,
             "A command failed: run with an unknown workflow id, a HUD port already in use, a "
             "broken MCP connection, output that could not be written. The reason follows "
             "\"Error: \" or \"[!] \" on standard error."},
      Status{ExitStatus::ArgumentError,
             "A command-line error: an unknown subcommand or option, a bad port, a missing "
             "WORKFLOW. The usage follows on standard error."},
      Status{ExitStatus::FatalStop, "A check of the built-in self-test failed."},
  };
  out += ".Sh EXIT STATUS\n.Bl -tag -width Ds\n";
  for (const Status& status : kStatuses) {
    out += ".It " + std::to_string(exit_code(status.status)) + '\n';
    out += text_lines(status.meaning);
  }
  out += ".El\n";
}

void append_examples(std::string& out) {
  struct Example {
    std::string_view what;
    std::string_view command;
  };
  // The workflow id and the ports are typed in, not looked up, so renaming a recipe does not
  // update them.
  static constexpr std::array kExamples{
      Example{"Serve the Web HUD on port 8080, then open http://127.0.0.1:8080/ in a browser:",
              "$ tessaly-flow ui -p 8080"},
      Example{"Run a built-in workflow with a payload:",
              "$ tessaly-flow run recipe_kb2_ecom -p '{\"order_id\": 42}'"},
      Example{"Ask a running HUD for its telemetry:", "$ curl http://127.0.0.1:7474/api/status"},
      Example{"Send the MCP bridge one request:",
              "$ echo '{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}' | "
              "tessaly-flow mcp"},
      Example{"Keep the HUD running as a systemd user service:",
              "$ systemctl --user enable --now tessaly-flow"},
  };
  out += ".Sh EXAMPLES\n";
  bool first = true;
  for (const Example& example : kExamples) {
    if (!first) out += ".Pp\n";
    first = false;
    out += text_lines(example.what);
    out += ".Bd -literal -offset indent\n";
    out += literal_line(example.command);
    out += ".Ed\n";
  }
}

}  // namespace

std::string man_page(std::span<const WorkflowChoice> workflows, std::string_view date) {
  std::string out;
  // mdoc wants .Dd, .Dt and .Os in this order before any section.
  out += ".Dd " + month_day_year(date) + '\n';
  out += ".Dt TESSALY-FLOW 1\n.Os\n";
  out += ".Sh NAME\n.Nm ";
  out += command_table::kProgramName;
  out += "\n.Nd local, offline automation engine with a Web HUD and an MCP bridge\n";
  append_synopsis(out);
  append_description(out);
  append_commands(out, workflows);
  append_environment(out);
  append_files(out);
  append_exit_status(out);
  append_examples(out);
  out += ".Sh SEE ALSO\n.Xr curl 1 ,\n.Xr journalctl 1 ,\n.Xr systemctl 1\n.Pp\n";
  out += text_lines(
      "README.md in the doc folder (share/doc/tessaly-flow) tells how to register the MCP "
      "bridge with AI assistants, and what runs and what is simulated.");
  return out;
}

}  // namespace tessaly::docgen
