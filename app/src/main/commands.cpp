/*
 * Sends the parsed command to its handler and brings the handlers' results to one type. The
 * variant's current alternative picks the lambda. Handlers that return a Status pass through
 * finished(), while `run` already yields an ExitStatus.
 */
#include "main/commands.h"

#include <variant>

#include "main/console_commands.h"
#include "main/self_test.h"
#include "main/server_commands.h"

namespace tessaly {

namespace {

// Merges the lambdas into one callable with an overload for each. An alternative added to Cli
// without a handler here stops the build.
template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// A command that returned no error has already reported its outcome.
Result<ExitStatus> finished(const Status& status) {
  if (!status.ok()) return status.error();
  return ExitStatus::Success;
}

}  // namespace

Result<ExitStatus> run_command(const Cli& cli, const EngineHandle& engine, Runtime& runtime) {
  return std::visit(
      Overloaded{
          [&](const cli::Ui& ui) { return finished(ui_command(ui, engine, runtime)); },
          [&](const cli::Run& run) {
            // Wrapped by hand because std::visit requires the same return type from each handler.
            return Result<ExitStatus>(run_workflow_command(run, *engine));
          },
          [&](const cli::Daemon& daemon) {
            return finished(daemon_command(daemon, engine, runtime));
          },
          [&](const cli::Sort& sort) { return finished(sort_command(sort, *engine)); },
          [&](const cli::Cron&) { return finished(cron_command()); },
          [&](const cli::Mcp&) { return finished(mcp_command(engine)); },
          [&](const cli::Test&) { return finished(self_test_command(*engine)); },
      },
      cli);
}

}  // namespace tessaly
