#pragma once

#include <span>
#include <string>

// What the manual page and the shell completions say beyond the command
// table: the workflows `run` can be given.

namespace tessaly::docgen {

struct WorkflowChoice {
  std::string id;
  std::string title;
};

}  // namespace tessaly::docgen
