// Writes the manual page and the shell completions from the command table
// and the recipe catalog, when the program is built:
//   tessaly-flow-docgen OUTPUT_DIR RELEASE_DATE
// A separate program rather than a hidden option of tessaly-flow, so that
// the shipped program carries none of this.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docgen/completions.h"
#include "docgen/man_page.h"
#include "engine/recipe_catalog.h"

namespace {

bool write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (out) return true;
  std::fprintf(stderr, "tessaly-flow-docgen: could not write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tessaly-flow-docgen OUTPUT_DIR RELEASE_DATE\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::vector<tessaly::docgen::WorkflowChoice> workflows;
  for (const tessaly::Recipe& recipe : tessaly::recipe_catalog()) {
    workflows.push_back({recipe.id, recipe.title});
  }
  namespace docgen = tessaly::docgen;
  const bool written = write_file(dir / "tessaly-flow.1", docgen::man_page(workflows, argv[2])) &&
                       write_file(dir / "tessaly-flow.bash", docgen::bash_completion(workflows)) &&
                       write_file(dir / "_tessaly-flow", docgen::zsh_completion(workflows)) &&
                       write_file(dir / "tessaly-flow.fish", docgen::fish_completion(workflows));
  return written ? 0 : 1;
}
