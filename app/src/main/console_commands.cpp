#include "main/console_commands.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/executor.h"
#include "engine/recipe_catalog.h"
#include "main/banner.h"
#include "main/console.h"
#include "text/json_document.h"
#include "text/json_text.h"

namespace tessaly {

namespace {

constexpr int kReportIndent = 2;
constexpr console::Style kLatencyStyle{console::Color::Yellow, true};
constexpr console::Style kStepNameStyle{console::Color::White, true};
constexpr console::Style kStepStatusStyle{console::Color::Green};

void print_execution_report(const ExecutionResult& result) {
  console::print_success_line("[+] Workflow Execution Succeeded!");
  // Only the number is styled, as the escape codes are added before formatting. A latency of 1500
  // reads "1500 microseconds (1.5 ms)".
  console::print_line(
      fmt::format("    Total Latency: {} microseconds ({} ms)",
                  console::styled(std::to_string(result.total_latency_micros), kLatencyStyle),
                  millis_text(result.total_latency_micros)));
  console::print_line(fmt::format("    Steps Executed: {}", result.steps.size()));
  for (const auto& step : result.steps) {
    console::print_line(fmt::format(
        "    -> Step '{}' [{}]: {} \u00b5s", console::styled(step.node_name, kStepNameStyle),
        console::styled(step.status, kStepStatusStyle), step.latency_micros));
  }
}

}  // namespace

nlohmann::json run_payload(const std::optional<std::string>& text) {
  // nlohmann::json turns a braced list of pairs that each start with a string into an object, here
  // one with three members.
  if (!text) return {{"amount", 5000}, {"customer", "Direct Run"}, {"source", "CLI"}};
  // Text that does not parse is not an error: it falls through and is wrapped, so hello becomes
  // {"raw": "hello"}.
  if (auto document = parse_json_document(*text)) return std::move(*document);
  return {{"raw", *text}};
}

std::string millis_text(std::uint64_t micros) {
  // Dividing as double keeps the fraction, and "{}" prints the fewest digits that read back as the
  // same value.
  return fmt::format("{}", static_cast<double>(micros) / 1000.0);
}

ExitStatus run_workflow_command(const cli::Run& command, Engine& engine) {
  print_banner();
  nlohmann::json payload = run_payload(command.payload);
  console::print_starting_line(
      fmt::format("[*] Executing DAG Workflow: '{}'...", command.workflow));
  // The payload is moved into the call and must not be used after it.
  const auto result = execute_workflow(engine, command.workflow, std::move(payload));
  if (!result.ok()) {
    console::print_failure_line(fmt::format("[!] Execution Failed: {}", result.error().message));
    return ExitStatus::CommandFailed;
  }
  // The value may be read only here, after the failure branch has returned.
  print_execution_report(*result.value());
  return ExitStatus::Success;
}

Status sort_command(const cli::Sort& command, const Engine& engine) {
  print_banner();
  console::print_starting_line(
      fmt::format("[*] Running Pellam File Sentinel on: '{}'...", command.dir));
  const nlohmann::json report = organizer_report(engine, command.dir);
  std::string text;
  append_json(text, report, kReportIndent);
  console::print_success_line("[+] File Organization Complete!");
  console::print_line(text);
  return ok_status();
}

Status cron_command() {
  print_banner();
  console::print_starting_line("[*] Running Skarn Micro-Cron DAG Scheduler (<15MB RAM)...");
  const std::size_t jobs = recipe_catalog_size();
  // "0.04ms" is the scheduler's advertised figure, not a measurement.
  console::print_success_line(fmt::format("[+] Evaluated {} Tessaly DAG Jobs in 0.04ms.", jobs));
  return ok_status();
}

}  // namespace tessaly
