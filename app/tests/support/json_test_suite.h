#pragma once

// Test helpers for holding the JSON readers to each other and to the public
// conformance suite: the suite's documents, and texts one edit away from a
// document.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::testing {

// A file's bytes as they stand.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The conformance suite's files whose names start with `prefix`: "y_" must
// parse, "n_" must not, "i_" may go either way; "" for all of them.
inline std::vector<std::filesystem::path> json_suite_files(std::string_view prefix = "") {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(JSON_TEST_SUITE_DIR)) {
    if (entry.path().filename().string().starts_with(prefix)) files.push_back(entry.path());
  }
  return files;
}

// Calls `visit` with the text of every document of the suite; returns how
// many there were.
template <typename Visit>
std::size_t for_each_suite_document(Visit visit) {
  std::size_t count = 0;
  for (const auto& file : json_suite_files()) {
    visit(read_file(file));
    ++count;
  }
  return count;
}

// Calls `visit` with every text one edit away from `base`: a byte dropped,
// or replaced by one of `replacements`.
template <typename Visit>
void for_each_one_edit_away(std::string_view base, std::string_view replacements, Visit visit) {
  for (std::size_t at = 0; at < base.size(); ++at) {
    std::string dropped(base);
    dropped.erase(at, 1);
    visit(std::string_view(dropped));
    for (const char replacement : replacements) {
      std::string replaced(base);
      replaced[at] = replacement;
      visit(std::string_view(replaced));
    }
  }
}

}  // namespace tessaly::testing
