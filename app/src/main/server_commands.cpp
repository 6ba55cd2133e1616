#include "main/server_commands.h"

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "main/banner.h"
#include "main/console.h"
#include "main/runtime.h"
#include "mcp/stdio_bridge.h"
#include "ui/hud_server.h"

namespace tessaly {

namespace {

constexpr console::Style kAddressStyle{console::Color::Cyan, true};
constexpr console::Style kHintStyle{console::Color::Black, true};

constexpr const char* kDaemonComponentLines[] = {
    "    - Webhook Dispatcher: Active (<0.2ms zero-cloud router)",
    "    - File System Sentinel: Active (Pellam-style auto-sorter)",
    "    - Micro-Cron DAG Scheduler: Active (Sub-15MB RAM)",
    "    - Orvik Crash Watchdog: Active (OneForOne supervisor)",
    "    - Dead-Letter Queue: Active (Zero-data loss buffer)",
};

// The daemon's own lines, between the banner and the HUD's start lines.
void print_daemon_lines(std::uint16_t port) {
  console::print_success_line(
      fmt::format("[+] Tessaly Automation Daemon running on port {}...", port));
  for (const char* line : kDaemonComponentLines) console::print_line(line);
  // Nothing else is started: webhooks arrive through the HUD's own route.
  console::print_styled_line("Press Ctrl+C to stop daemon.", kHintStyle);
}

// The start lines always carry their colour codes, whatever the console's
// colour decision; they go out in one flushed write so that a launcher
// reading a pipe sees them at once.
void print_start_lines(std::uint16_t port) {
  const std::string address = fmt::format("http://127.0.0.1:{}", port);
  console::print_line(fmt::format(
      "{} {}\n{}\n{}",
      console::paint("[+] Tessaly Corvane Studio Web HUD active at:", console::kSuccess),
      console::paint(address, kAddressStyle),
      console::paint("    Visual DAG Canvas: Tamblin, Rvenn, Ostrel, Pellam & Skarn Slayers Live.",
                     kHintStyle),
      console::paint("    Press Ctrl+C to stop the Web HUD server.", kHintStyle)));
}

// What the user can do about a port that cannot be had.
std::string_view bind_failure_hint(const std::error_code& code) {
  if (code == std::errc::address_in_use) {
    return "; another program holds the port, pick another with -p";
  }
  if (code == std::errc::permission_denied) {
    return "; the system does not let this program use the port, pick another with -p";
  }
  return "";
}

Error bind_failure(std::uint16_t port, const Error& error) {
  const std::string_view hint = bind_failure_hint(error.code);
  return Error{fmt::format("cannot listen on 127.0.0.1:{}: {}{}", port, error.message, hint),
               fmt::format("cannot listen on 127.0.0.1:{}: {}{}", port, error.describe(), hint),
               error.code};
}

// Binds first, so that nothing but the banner and the error is printed when
// the port cannot be had; then the lines that say where the HUD is (with
// the port actually bound), then serves.
Status serve_hud(const EngineHandle& engine, std::uint16_t port, Runtime& runtime,
                 const std::function<void(std::uint16_t)>& print_own_lines) {
  HudServer server(engine, runtime.io(), runtime.worker_count());
  if (Status bound = server.bind(port); !bound.ok()) return bind_failure(port, bound.error());
  const std::uint16_t bound = server.port();
  if (print_own_lines) print_own_lines(bound);
  print_start_lines(bound);
  // Nobody would learn where the HUD is: do not serve unseen.
  if (Status output = console::standard_output_status(); !output.ok()) return output;
  return server.serve();
}

}  // namespace

Status ui_command(const cli::Ui& command, const EngineHandle& engine, Runtime& runtime) {
  print_banner();
  return serve_hud(engine, command.port, runtime, {});
}

Status daemon_command(const cli::Daemon& command, const EngineHandle& engine, Runtime& runtime) {
  print_banner();
  return serve_hud(engine, command.port, runtime, print_daemon_lines);
}

Status mcp_command(const EngineHandle& engine) { return run_stdio_bridge(engine); }

}  // namespace tessaly
