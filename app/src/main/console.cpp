#include "main/console.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/platform/terminal.h"

namespace tessaly::console {

namespace {

bool decide_colour() {
  const char* force = std::getenv("CLICOLOR_FORCE");
  if (force != nullptr && std::strcmp(force, "0") != 0) return true;
  if (std::getenv("NO_COLOR") != nullptr) return false;
  const char* clicolor = std::getenv("CLICOLOR");
  const bool clicolor_off = clicolor != nullptr && std::strcmp(clicolor, "0") == 0;
  return platform::stdout_is_terminal() && !clicolor_off;
}

// One write per line, so lines from different threads never interleave.
void write_line(std::FILE* stream, std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line).push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

bool colour_enabled() {
  static const bool enabled = decide_colour();
  return enabled;
}

std::string paint(std::string_view text, Style style) {
  const int code = static_cast<int>(style.color);
  return style.bold ? fmt::format("\x1b[1;{}m{}\x1b[0m", code, text)
                    : fmt::format("\x1b[{}m{}\x1b[0m", code, text);
}

std::string styled(std::string_view text, Style style) {
  return colour_enabled() ? paint(text, style) : std::string(text);
}

void print_line(std::string_view line) { write_line(stdout, line); }
void print_error_line(std::string_view line) { write_line(stderr, line); }

void print_styled_line(std::string_view text, Style style) { print_line(styled(text, style)); }
void print_styled_error_line(std::string_view text, Style style) {
  print_error_line(styled(text, style));
}

void print_starting_line(std::string_view text) { print_styled_line(text, kWorkStarting); }
void print_success_line(std::string_view text) { print_styled_line(text, kSuccess); }
void print_failure_line(std::string_view text) { print_styled_error_line(text, kFailure); }

}  // namespace tessaly::console
