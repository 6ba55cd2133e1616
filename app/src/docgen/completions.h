#pragma once

#include <span>
#include <string>

#include "docgen/docgen_input.h"

// Shell completion scripts written from the command table: subcommands,
// each one's options, the workflow ids for `run`, subcommand names for
// `help`, directories for `sort --dir`.

namespace tessaly::docgen {

std::string bash_completion(std::span<const WorkflowChoice> workflows);
std::string zsh_completion(std::span<const WorkflowChoice> workflows);
std::string fish_completion(std::span<const WorkflowChoice> workflows);

}  // namespace tessaly::docgen
