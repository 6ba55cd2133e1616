/*
 * Prints a title and a tagline between two equal rules, top to bottom, through the console's
 * styled line writer.
 */
#include "main/banner.h"

#include <string>

#include "main/console.h"

namespace tessaly {

namespace {

constexpr std::size_t kRuleWidth = 73;
constexpr console::Style kRuleStyle{console::Color::Cyan};
constexpr console::Style kTitleStyle{console::Color::Green, true};
constexpr console::Style kTaglineStyle{console::Color::White};

}  // namespace

void print_banner() {
  // Parentheses matter: braces would make a two-character string from 73 and '=' instead of 73
  // equals signs.
  const std::string rule(kRuleWidth, '=');
  console::print_styled_line(rule, kRuleStyle);
  console::print_styled_line("      DALVESSA TESSALY LABS - TESSALY CORVANE STUDIO (41-IN-1)   ",
                             kTitleStyle);
  console::print_styled_line(
      "      Ostrel, Tamblin, Rvenn, Pellam & Skarn Slayer | 0 Cloud Bills      ", kTaglineStyle);
  console::print_styled_line(rule, kRuleStyle);
}

}  // namespace tessaly
