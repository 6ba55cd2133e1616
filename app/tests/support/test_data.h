#pragma once

// Test helper: golden texts kept once in tests/data for every test that
// compares against them.

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tessaly::testing {

// The file `name` of tests/data as text, without its final line feed.
inline std::string test_data(std::string_view name) {
  std::ifstream file(std::string(TESSALY_TEST_DATA_DIR) + "/" + std::string(name),
                     std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  std::string text = content.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace tessaly::testing
