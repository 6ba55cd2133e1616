/*
 * Finds the candidate nearest to a typed word by edit distance, ignoring ASCII case. closest
 * measures the candidates one after another with edit_distance, drops those too far off, and keeps
 * the smallest distance seen so far.
 */
#include "main/suggestion.h"

#include <algorithm>
#include <vector>

namespace tessaly::suggestion {

namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Optimal string alignment distance: Levenshtein plus swaps of neighbours,
// the most common slip when typing ("dameon", "--prot").
std::size_t edit_distance(std::string_view a, std::string_view b) {
  const std::size_t columns = b.size() + 1;
  // Three rows are enough because a swap looks back two rows; row i reuses the space of row i - 3.
  std::vector<std::size_t> rows(3 * columns);
  auto row = [&](std::size_t i) { return rows.begin() + static_cast<long>((i % 3) * columns); };
  for (std::size_t j = 0; j < columns; ++j) row(0)[static_cast<long>(j)] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    auto current = row(i);
    auto above = row(i - 1);
    current[0] = i;
    for (std::size_t j = 1; j < columns; ++j) {
      const auto at = static_cast<long>(j);
      const bool same = folded(a[i - 1]) == folded(b[j - 1]);
      std::size_t best = std::min({above[at] + 1, current[at - 1] + 1, above[at - 1] + !same});
      // For "prot" against "port", i = 3 and j = 3 match crosswise, so the cost is row 1's 0 plus
      // 1, not two substitutions.
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) &&
          folded(a[i - 2]) == folded(b[j - 1])) {
        best = std::min(best, row(i - 2)[at - 2] + 1);
      }
      current[at] = best;
    }
  }
  return row(a.size())[static_cast<long>(b.size())];
}

}  // namespace

std::optional<std::string_view> closest(std::string_view typed,
                                        std::span<const std::string_view> candidates) {
  std::optional<std::string_view> best;
  std::size_t best_distance = 0;
  for (const std::string_view candidate : candidates) {
    const std::size_t distance = edit_distance(typed, candidate);
    // Integer division: six letters allow 2 edits, while two letters give 0, raised to 1.
    const std::size_t allowed = std::max<std::size_t>(1, candidate.size() / 3);
    if (distance > allowed || distance >= candidate.size()) continue;
    if (!best || distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace tessaly::suggestion
