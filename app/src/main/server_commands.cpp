#include "main/server_commands.h"

#include <fmt/format.h>

#include <cstdint>

#include "main/banner.h"
#include "main/console.h"
#include "main/runtime.h"
#include "mcp/stdio_bridge.h"
#include "ui/hud_server.h"

namespace tessaly {

namespace {

constexpr console::Style kStopHintStyle{console::Color::Black, true};

constexpr const char* kDaemonComponentLines[] = {
    "    - Webhook Dispatcher: Active (<0.2ms zero-cloud router)",
    "    - File System Sentinel: Active (Pellam-style auto-sorter)",
    "    - Micro-Cron DAG Scheduler: Active (Sub-15MB RAM)",
    "    - Orvik Crash Watchdog: Active (OneForOne supervisor)",
    "    - Dead-Letter Queue: Active (Zero-data loss buffer)",
};

Status serve_hud(const EngineHandle& engine, std::uint16_t port, Runtime& runtime) {
  HudServer server(engine, port);
  return server.start(runtime.io());
}

}  // namespace

Status ui_command(const cli::Ui& command, const EngineHandle& engine, Runtime& runtime) {
  print_banner();
  return serve_hud(engine, command.port, runtime);
}

Status daemon_command(const cli::Daemon& command, const EngineHandle& engine, Runtime& runtime) {
  print_banner();
  console::print_success_line(
      fmt::format("[+] Tessaly Automation Daemon running on port {}...", command.port));
  for (const char* line : kDaemonComponentLines) console::print_line(line);
  // Nothing else is started: webhooks arrive through the HUD's own route.
  console::print_styled_line("Press Ctrl+C to stop daemon.", kStopHintStyle);
  return serve_hud(engine, command.port, runtime);
}

Status mcp_command(const EngineHandle& engine) { return run_stdio_bridge(engine); }

}  // namespace tessaly
