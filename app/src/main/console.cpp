/*
 * Writes the program's console lines and remembers whether standard output lost any of them. The
 * print functions all end in write_line(), the styled ones after the text has passed through the
 * colour decision. That decision is made once and kept; the other shared state is one atomic
 * errno, set by the first failed write and read by standard_output_status(). A check therefore
 * covers only the lines printed before it.
 */
#include "main/console.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/platform/terminal.h"

namespace tessaly::console {

namespace {

bool decide_colour() {
  const char* force = std::getenv("CLICOLOR_FORCE");
  // Tested first, so CLICOLOR_FORCE=1 wins over NO_COLOR and over output sent to a file.
  if (force != nullptr && std::strcmp(force, "0") != 0) return true;
  if (std::getenv("NO_COLOR") != nullptr) return false;
  const char* clicolor = std::getenv("CLICOLOR");
  const bool clicolor_off = clicolor != nullptr && std::strcmp(clicolor, "0") == 0;
  return platform::stdout_is_terminal() && !clicolor_off;
}

// The errno of the first failed write to standard output; 0 while none.
std::atomic<int> first_output_failure{0};

void remember_output_failure(int error) {
  int none = 0;
  // The exchange succeeds only while the stored value is 0, so a later failure, even from another
  // thread, cannot replace the first. An error of 0 is stored as EIO, because 0 means that nothing
  // failed.
  first_output_failure.compare_exchange_strong(none, error != 0 ? error : EIO);
}

// One write per line, so lines from different threads never interleave.
void write_line(std::FILE* stream, std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line).push_back('\n');
  // A stale errno from earlier work would otherwise be taken for the cause of this failure.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // The stream may only buffer the line, so an error such as a full disk can first show up at the
  // flush.
  const bool flushed = std::fflush(stream) == 0;
  if (stream == stdout && !(written && flushed)) {
    remember_output_failure(platform::write_failure_errno(errno));
  }
}

}  // namespace

bool colour_enabled() {
  // A local static is initialised once even when threads race to it; later changes to the
  // environment have no effect.
  static const bool enabled = decide_colour();
  return enabled;
}

std::string paint(std::string_view text, Style style) {
  // The enumerators are the ANSI foreground codes themselves, so Green goes in as 32.
  const int code = static_cast<int>(style.color);
  return style.bold ? fmt::format("\x1b[1;{}m{}\x1b[0m", code, text)
                    : fmt::format("\x1b[{}m{}\x1b[0m", code, text);
}

std::string styled(std::string_view text, Style style) {
  return colour_enabled() ? paint(text, style) : std::string(text);
}

Status standard_output_status() {
  const int failure = first_output_failure.load();
  if (failure == 0) return ok_status();
  Error error = os_error(std::error_code(failure, std::generic_category()));
  constexpr std::string_view kWhat = "cannot write to standard output: ";
  // Both texts get the prefix, so the error names the lost output whichever one is shown.
  error.message.insert(0, kWhat);
  error.diagnostic.insert(0, kWhat);
  return error;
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
