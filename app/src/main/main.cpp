#include <fmt/format.h>

#include <exception>
#include <variant>

#include "engine/engine.h"
#include "main/cli.h"
#include "main/commands.h"
#include "main/console.h"
#include "main/exit_status.h"
#include "main/platform/terminal.h"
#include "main/runtime.h"

namespace {

using tessaly::ExitStatus;

// The top-level error line. A reader of standard output that has gone away
// needs no message about it: it would not read it.
void report_failure(const tessaly::Error& error) {
  const bool reader_gone =
      error.code == std::errc::broken_pipe && !tessaly::console::standard_output_status().ok();
  if (!reader_gone) tessaly::console::print_error_line("Error: " + error.describe());
}

// Output lost on the way is a failure, whatever the command made of its
// work.
ExitStatus checked_against_lost_output(ExitStatus status) {
  if (status != ExitStatus::Success) return status;
  const tessaly::Status output = tessaly::console::standard_output_status();
  if (output.ok()) return status;
  report_failure(output.error());
  return ExitStatus::CommandFailed;
}

// Start-up in order: run time, engine, command line; then the one command.
ExitStatus real_main(int argc, const char* const* argv) {
  auto runtime = tessaly::Runtime::build();
  if (!runtime.ok()) {
    tessaly::fatal_stop(fmt::format("Failed building the Runtime: {}", runtime.error().describe()));
  }
  const tessaly::EngineHandle engine = tessaly::assemble_engine();

  auto parsed = tessaly::parse_command_line(argc, argv);
  if (const auto* status = std::get_if<ExitStatus>(&parsed)) {
    return checked_against_lost_output(*status);
  }

  const auto outcome =
      tessaly::run_command(std::get<tessaly::Cli>(parsed), engine, runtime.value());
  if (!outcome.ok()) {
    report_failure(outcome.error());
    return ExitStatus::CommandFailed;
  }
  return checked_against_lost_output(outcome.value());
}

}  // namespace

int main(int argc, char** argv) {
  tessaly::platform::prepare_console();
  try {
    return tessaly::exit_code(real_main(argc, argv));
  } catch (const std::exception& error) {
    // An exception no module stopped is a fault in the program itself.
    tessaly::fatal_stop(fmt::format("unexpected failure: {}", error.what()));
  }
}
