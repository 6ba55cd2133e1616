#pragma once

#include <string>
#include <string_view>

#include "engine/result.h"

namespace tessaly::console {

// Every line the program writes to the console goes through this module, and
// it alone writes ANSI escape codes. Thread-safe.

enum class Color { Black = 30, Red = 31, Green = 32, Yellow = 33, Cyan = 36, White = 37 };

struct Style {
  Color color;
  bool bold = false;
};

inline constexpr Style kWorkStarting{Color::Cyan, true};  // "[*]" lines
inline constexpr Style kSuccess{Color::Green, true};      // "[+]" and "[SUCCESS]" lines
inline constexpr Style kFailure{Color::Red, true};        // "[!]" lines

// Whether console colour is on for this process, decided on first use: on
// when CLICOLOR_FORCE is set to anything but "0"; otherwise off when
// NO_COLOR is set; otherwise on exactly when standard output is a terminal
// and CLICOLOR is not "0".
bool colour_enabled();

// `text` wrapped in the style's escape codes, whatever the colour decision
// (ESC "[1;32m" text ESC "[0m" for bold green).
std::string paint(std::string_view text, Style style);

// `text` painted when colour is on, else unchanged.
std::string styled(std::string_view text, Style style);

// Write `line` and a line end to standard output / standard error, flushed.
void print_line(std::string_view line);
void print_error_line(std::string_view line);

// Whether every write to standard output so far went through. A write that
// fails (a full disk, a closed pipe) loses output, which must not pass for
// success: the error is "cannot write to standard output: " and the
// system's description of the first failure.
Status standard_output_status();

// A whole line in one style (styled as above).
void print_styled_line(std::string_view text, Style style);
void print_styled_error_line(std::string_view text, Style style);

// The three kinds of status line: "[*] ..." (work starting) and "[+] ..." /
// "[SUCCESS] ..." on standard output, "[!] ..." on standard error. `text`
// is the whole line, marker included.
void print_starting_line(std::string_view text);
void print_success_line(std::string_view text);
void print_failure_line(std::string_view text);

}  // namespace tessaly::console
