/*
 * Writes the completion scripts for bash, zsh and fish, each built as one string and returned to
 * the caller. Fixed shell code stands in raw string literals, and the command table and the
 * caller's workflows fill the gaps between them, so an option added to the table reaches all three
 * scripts. Bash and zsh get one case branch per subcommand from a helper, while fish gets flat
 * complete lines with conditions. Every option is taken to need a value: nothing here tells a bare
 * flag apart.
 */
#include "docgen/completions.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "main/command_table.h"

namespace tessaly::docgen {

namespace {

using command_table::Option;
using command_table::Subcommand;
using command_table::SubcommandId;

constexpr std::string_view kHeader =
    "# Written from tessaly-flow's command table when it is built: edit the table, not this.\n";

// Text in single quotes for any of the three shells.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Single quotes admit no escape in bash and zsh, so the string is closed, an escaped quote
      // is put outside it and a new string opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

// Ids with one space between them, empty for no workflows. The bash script holds the list in
// single quotes and compgen splits it at blanks, so an id must contain neither a quote nor a
// space.
std::string joined_names(std::span<const WorkflowChoice> workflows) {
  std::string out;
  for (const WorkflowChoice& workflow : workflows) {
    if (!out.empty()) out += ' ';
    out += workflow.id;
  }
  return out;
}

std::string subcommand_names() {
  std::string out;
  for (const Subcommand& subcommand : command_table::subcommands()) {
    if (!out.empty()) out += ' ';
    out += subcommand.name;
  }
  return out;
}

// Every option word that takes the next word as its value ("-p",
// "--port", ...), each once, joined by `separator`.
std::string value_option_words(std::string_view separator) {
  std::vector<std::string> words;
  for (const Subcommand& subcommand : command_table::subcommands()) {
    for (const Option& option : subcommand.options) {
      // The braces pick the initializer-list constructor, giving the two characters -p;
      // std::string('-', 'p') would mean 45 times the letter p.
      for (std::string word :
           {std::string{'-', option.short_name}, "--" + std::string(option.long_name)}) {
        // Searched linearly so that the words keep the table's order of first appearance, which a
        // sorted set would lose.
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
      }
    }
  }
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += separator;
    out += word;
  }
  return out;
}

// --- bash ---------------------------------------------------------------------

// What the word at the cursor may be, in a `case "$subcommand"` of the bash
// function: options, and the positional's values while it is still to come.
void append_bash_case(std::string& out, const Subcommand& subcommand,
                      std::span<const WorkflowChoice> workflows) {
  out += "    ";
  out += subcommand.name;
  // When the word before the cursor is an option, a value is due, so this inner case answers and
  // returns before options or positionals are offered. For a port it writes -p | --port) with an
  // empty reply, since only directories can be suggested.
  out += ")\n      case $prev in\n";
  for (const Option& option : subcommand.options) {
    out += "        -";
    out += option.short_name;
    out += " | --";
    out += option.long_name;
    out += option.id == command_table::OptionId::Dir ? ")\n          _filedir -d\n"
                                                     : ")\n          COMPREPLY=()\n";
    out += "          return ;;\n";
  }
  out += "      esac\n      if [[ $cur == -* ]]; then\n        _tessaly_flow_words '-h --help";
  for (const Option& option : subcommand.options) {
    out += " -";
    out += option.short_name;
    out += " --";
    out += option.long_name;
  }
  out += "' \"$cur\"\n";
  // Without a positional no elif is written, and a word that does not start with a dash gets no
  // suggestions.
  if (subcommand.positional != nullptr) {
    out += "      elif ((positionals == 0)); then\n        _tessaly_flow_words '";
    out += subcommand.id == SubcommandId::Run ? joined_names(workflows) : subcommand_names();
    out += "' \"$cur\"\n";
  }
  out += "      fi ;;\n";
}

// --- zsh ----------------------------------------------------------------------

// Text for an _arguments description: brackets and colons are its syntax.
std::string zsh_description(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The backslash is the escape sign itself, so it is doubled too: a:b [c] becomes a\:b \[c\].
    if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// One branch holds a single _arguments call spread over lines. Each later spec first writes the
// backslash and newline that continue the one before, so the last is left without them and the
// closing ;; can follow it.
void append_zsh_case(std::string& out, const Subcommand& subcommand) {
  out += "        ";
  out += subcommand.name;
  out += ")\n          _arguments -s -S \\\n";
  out += "            '(- *)'{-h,--help}'[Print help]'";
  for (const Option& option : subcommand.options) {
    const std::string short_name = std::string("-") + option.short_name;
    const std::string long_name = "--" + std::string(option.long_name);
    // For a port this gives '(-p --port)'{-p+,--port=}. The braces stay outside the quotes for zsh
    // to expand into two specs, the list in parentheses hides both spellings once one is used, and
    // + and = let the value share the option's word or follow as the next.
    out += " \\\n            '(" + short_name + " " + long_name + ")'{" + short_name + "+," +
           long_name + "=}";
    std::string argument = "[";
    argument += zsh_description(option.help);
    argument += "]:";
    argument += option.value_name;
    // An action of one space shows the value's name but offers no matches.
    argument += option.id == command_table::OptionId::Dir ? ":_directories" : ": ";
    out += quoted(argument);
  }
  if (const auto* positional = subcommand.positional) {
    out += " \\\n            ";
    out += quoted(std::string(positional->required ? "1:" : "::") + std::string(positional->name) +
                  ":" +
                  (subcommand.id == SubcommandId::Run ? "_tessaly_flow_workflows"
                                                      : "_tessaly_flow_subcommands"));
  }
  out += " ;;\n";
}

}  // namespace

std::string bash_completion(std::span<const WorkflowChoice> workflows) {
  std::string out =
      "# bash completion for tessaly-flow                          -*- shell-script -*-\n";
  out += kHeader;
  // With -s, _init_completion splits --port=80 so that prev is --port and cur is 80, and the inner
  // case on prev serves both spellings.
  out += R"(
# Offers the words of $1 that start with $2.
_tessaly_flow_words() {
  mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_tessaly_flow() {
  local cur prev words cword split
  _init_completion -s || return

  # The subcommand is the first word that is not an option; after it, count
  # the positionals already given (an option's value is not one).
  local subcommand="" positionals=0 i
  for ((i = 1; i < cword; i++)); do
    if [[ -z $subcommand ]]; then
      [[ ${words[i]} == -* ]] || subcommand=${words[i]}
      continue
    fi
    case ${words[i]} in
      )";
  out += value_option_words(" | ");
  // This literal begins with the ) that ends the shell pattern, giving -p | --port) ((i++)) ;;.
  // The extra step passes over the option's value; -p80 and --port=80 carry theirs and fall to the
  // -* branch.
  out += R"() ((i++)) ;;
      -*) ;;
      *) ((positionals++)) ;;
    esac
  done

  case $subcommand in
    "")
      if [[ $cur == -* ]]; then
        _tessaly_flow_words '-h --help -V --version' "$cur"
      else
        _tessaly_flow_words ')";
  out += subcommand_names();
  out += R"(' "$cur"
      fi ;;
)";
  for (const Subcommand& subcommand : command_table::subcommands()) {
    append_bash_case(out, subcommand, workflows);
  }
  out += R"(  esac
} &&
  complete -F _tessaly_flow tessaly-flow
)";
  return out;
}

std::string zsh_completion(std::span<const WorkflowChoice> workflows) {
  // zsh reads the #compdef tag from a file's first line, so the header has to come second.
  std::string out = "#compdef tessaly-flow\n";
  out += kHeader;
  out += R"(
_tessaly_flow_workflows() {
  local -a workflows=(
)";
  for (const WorkflowChoice& workflow : workflows) {
    // _describe takes the text up to the first colon as the word, so a title may hold colons but
    // an id may not.
    out += "    " + quoted(workflow.id + ":" + workflow.title) + "\n";
  }
  out += R"(  )
  _describe -t workflows 'workflow' workflows
}

_tessaly_flow_subcommands() {
  local -a subcommands=(
)";
  for (const Subcommand& subcommand : command_table::subcommands()) {
    out += "    " +
           quoted(std::string(subcommand.name) + ":" + std::string(subcommand.description)) + "\n";
  }
  out += R"(  )
  _describe -t subcommands 'subcommand' subcommands
}

_tessaly-flow() {
  local curcontext=$curcontext state line ret=1
  typeset -A opt_args
  _arguments -C \
    '(- *)'{-h,--help}'[Print help]' \
    '(- *)'{-V,--version}'[Print version]' \
    '1: :_tessaly_flow_subcommands' \
    '*:: :->arguments' && ret=0
  if [[ $state == arguments ]]; then
    curcontext=${curcontext%:*:*}:tessaly-flow-$line[1]:
    case $line[1] in
)";
  for (const Subcommand& subcommand : command_table::subcommands()) {
    append_zsh_case(out, subcommand);
  }
  // An autoloaded file's body runs on the first completion, when it has only defined the
  // functions, so its last line calls the main one.
  out += R"(      esac && ret=0
  fi
  return ret
}

_tessaly-flow "$@"
)";
  return out;
}

std::string fish_completion(std::span<const WorkflowChoice> workflows) {
  std::string out(kHeader);
  out += R"(
# The subcommand (the first word that is not an option), if one is given.
function __tessaly_flow_subcommand
    for word in (commandline -opc)[2..-1]
        if not string match -q -- '-*' $word
            echo $word
            return 0
        end
    end
    return 1
end

# Whether the subcommand's positional is still to come (an option's value
# is not one).
function __tessaly_flow_wants_positional
    set -l words (commandline -opc)[2..-1]
    set -l seen 0
    set -l skip 0
    for word in $words[2..-1]
        if test $skip = 1
            set skip 0
        else if string match -qr -- '^()";
  // Joined with |, the words form the expression ^(-p|--port)$. Its anchors keep --port=80 from
  // matching, which would skip the next word as if it were the value.
  out += value_option_words("|");
  out += R"()$' $word
            set skip 1
        else if not string match -q -- '-*' $word
            set seen (math $seen + 1)
        end
    end
    test $seen = 0
end

complete -c tessaly-flow -f
complete -c tessaly-flow -n 'not __tessaly_flow_subcommand' -s h -l help -d 'Print help'
complete -c tessaly-flow -n 'not __tessaly_flow_subcommand' -s V -l version -d 'Print version'
)";
  for (const Subcommand& subcommand : command_table::subcommands()) {
    out += "complete -c tessaly-flow -n 'not __tessaly_flow_subcommand' -a " +
           std::string(subcommand.name) + " -d " + quoted(subcommand.description) + "\n";
  }
  for (const Subcommand& subcommand : command_table::subcommands()) {
    // Yields -n 'test "$(__tessaly_flow_subcommand)" = run'. The double quotes keep an empty
    // answer as one argument, so test still has both operands.
    const std::string when =
        "-n " + quoted("test \"$(__tessaly_flow_subcommand)\" = " + std::string(subcommand.name));
    out += "\ncomplete -c tessaly-flow " + when + " -s h -l help -d 'Print help'\n";
    for (const Option& option : subcommand.options) {
      out += "complete -c tessaly-flow " + when + " -s " + option.short_name + " -l " +
             std::string(option.long_name) + " -x";
      // The -x above turns file names off for the value, so directories have to be asked for.
      if (option.id == command_table::OptionId::Dir) out += " -a '(__fish_complete_directories)'";
      out += " -d " + quoted(option.help) + "\n";
    }
    if (subcommand.positional == nullptr) continue;
    const std::string positional_when =
        "-n " + quoted("test \"$(__tessaly_flow_subcommand)\" = " + std::string(subcommand.name) +
                       "; and __tessaly_flow_wants_positional");
    if (subcommand.id == SubcommandId::Run) {
      for (const WorkflowChoice& workflow : workflows) {
        out += "complete -c tessaly-flow " + positional_when + " -a " + workflow.id + " -d " +
               quoted(workflow.title) + "\n";
      }
    } else {
      // fish splits the one quoted list at spaces, so these names share a single line and have no
      // descriptions.
      out += "complete -c tessaly-flow " + positional_when + " -a " + quoted(subcommand_names()) +
             "\n";
    }
  }
  return out;
}

}  // namespace tessaly::docgen
