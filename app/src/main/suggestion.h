#pragma once

#include <optional>
#include <span>
#include <string_view>

// "Did you mean ...?" for a misspelled subcommand or option name.

namespace tessaly::suggestion {

// The candidate closest to `typed`, if one is close enough to be what was
// meant: at most one edit (a letter added, dropped, changed, or two
// neighbours swapped) per three letters of the candidate, and at least one
// letter left untouched. Letter case does not count. On a tie the earlier
// candidate wins.
std::optional<std::string_view> closest(std::string_view typed,
                                        std::span<const std::string_view> candidates);

}  // namespace tessaly::suggestion
