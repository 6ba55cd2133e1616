#include "engine/recipe_catalog_text.h"

#include <chrono>
#include <string_view>
#include <vector>

#include "engine/recipe_catalog.h"
#include "engine/record_json.h"
#include "support/timestamp.h"

namespace tessaly {

namespace {

// Stands where each `created_at` goes; no other catalog text holds it.
constexpr std::string_view kStampMark = "<created_at>";

// The catalog's text cut at each stamp: one more piece than stamps.
std::vector<std::string> pieces_around_stamps() {
  std::vector<Recipe> recipes = recipe_catalog();
  for (Recipe& recipe : recipes) recipe.default_workflow.created_at = std::string(kStampMark);
  std::string text;
  append_compact(text, recipes);

  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t mark = text.find(kStampMark); mark != std::string::npos;
       mark = text.find(kStampMark, start)) {
    pieces.push_back(text.substr(start, mark - start));
    start = mark + kStampMark.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

void append_recipe_catalog_compact(std::string& out) {
  static const std::vector<std::string> pieces = pieces_around_stamps();
  static const std::size_t pieces_size = [] {
    std::size_t size = 0;
    for (const std::string& piece : pieces) size += piece.size();
    return size;
  }();
  // Room for the whole text at once: it is several kilobytes.
  constexpr std::size_t kLongestStamp = 35;
  out.reserve(out.size() + pieces_size + (pieces.size() - 1) * kLongestStamp);
  out += pieces.front();
  // Each default workflow is stamped when it is written, as if built anew.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    out += workflow_engine::UtcTimestampText(std::chrono::system_clock::now()).view();
    out += pieces[i];
  }
}

}  // namespace tessaly
