// Soak test of the MCP bridge: pipes a million lines, valid and invalid
// mixed, into `tessaly-flow mcp` while reading its replies. Every request
// with an id and every line that cannot be decoded must get exactly one
// reply, in order, carrying the right id and outcome; notifications and
// blank lines none. At the end of input the process must exit 0 having
// written nothing else, and its resident memory must have stayed flat.
// Linux only (reads /proc). Exit status 0 when every check holds.

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/program_runner.h"

namespace {

using namespace std::chrono_literals;
using tessaly::testing::process_memory_kib;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kParseError = -32700;
constexpr int kMethodNotFound = -32601;
constexpr int kInternalError = -32603;
// Failures described in full; the rest are only counted.
constexpr std::size_t kFailuresShown = 10;
// How long the bridge has to exit once its input has ended.
constexpr auto kExitTimeout = 10s;
// How long the reader waits for the next reply before giving up.
constexpr auto kReplyTimeout = 30s;
// Memory is first read once this share of the lines has been answered and
// the bounded webhook event log is full; from then on nothing may grow.
constexpr double kWarmShare = 0.1;
constexpr std::uint64_t kEventLogLimit = 10'000;
constexpr std::size_t kDeepNesting = 128;

// What a line must be answered with.
enum class Outcome { None, Result, Error, ParseError };

struct LineKind {
  std::string_view name;
  Outcome outcome;
  int error_code;  // for Outcome::Error
  int weight;      // lines of this kind per round of the table
};

// Ids: most kinds carry the line's serial number as their id; a few carry a
// string or null, so that echoing every kind of id is checked.
constexpr std::array<LineKind, 26> kKinds = {{
    {"initialize", Outcome::Result, 0, 2},
    {"tools/list", Outcome::Result, 0, 2},
    {"ping", Outcome::Result, 0, 10},
    {"run workflow", Outcome::Result, 0, 10},
    {"run a missing workflow", Outcome::Error, kInternalError, 3},
    {"status", Outcome::Result, 0, 3},
    {"trigger webhook", Outcome::Result, 0, 10},
    {"organize files", Outcome::Result, 0, 3},
    {"list workflows", Outcome::Result, 0, 1},
    {"list recipes", Outcome::Result, 0, 1},
    {"unknown tool", Outcome::Error, kMethodNotFound, 3},
    {"unknown method", Outcome::Error, kMethodNotFound, 3},
    {"string id, CR LF", Outcome::Result, 0, 3},
    {"null id", Outcome::Result, 0, 2},
    {"array form", Outcome::Result, 0, 2},
    {"notification", Outcome::None, 0, 5},
    {"blank line", Outcome::None, 0, 3},
    {"empty object", Outcome::ParseError, 0, 3},
    {"repeated member", Outcome::ParseError, 0, 2},
    {"not JSON", Outcome::ParseError, 0, 5},
    {"batch", Outcome::ParseError, 0, 2},
    {"trailing characters", Outcome::ParseError, 0, 3},
    {"wrong member type", Outcome::ParseError, 0, 2},
    {"nested too deeply", Outcome::ParseError, 0, 1},
    {"not UTF-8", Outcome::ParseError, 0, 2},
    {"unterminated", Outcome::ParseError, 0, 3},
}};

// The kinds in the order they take turns: each kind as often as its weight.
std::vector<std::size_t> kind_cycle() {
  std::vector<std::size_t> cycle;
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    for (int w = 0; w < kKinds[k].weight; ++w) cycle.push_back(k);
  }
  // Spread the kinds out rather than sending each in a run.
  std::vector<std::size_t> spread;
  // A prime that does not divide the cycle length (89), so every slot is taken once.
  constexpr std::size_t kStride = 37;
  for (std::size_t i = 0; i < cycle.size(); ++i)
    spread.push_back(cycle[(i * kStride) % cycle.size()]);
  return spread;
}

std::string call(std::uint64_t id, std::string_view tool, std::string_view arguments) {
  return fmt::format(
      R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"{}","arguments":{}}}}})",
      id, tool, arguments);
}

std::string line_for(std::string_view kind, std::uint64_t id) {
  if (kind == "initialize") {
    return fmt::format(
        R"({{"jsonrpc":"2.0","id":{},"method":"initialize","params":{{"protocolVersion":"2024-11-05","capabilities":{{}},"clientInfo":{{"name":"mcp_soak","version":"1"}}}}}})",
        id);
  }
  if (kind == "tools/list")
    return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/list"}})", id);
  if (kind == "ping")
    return fmt::format(R"({{"id":{},"method":"ping","jsonrpc":"2.0","extra":[1,2]}})", id);
  if (kind == "run workflow") {
    return call(id, "corvane_run_workflow",
                fmt::format(R"({{"workflow_id":"recipe_kb1_corvane","payload":{{"amount":{}}}}})",
                            id % 9000));
  }
  if (kind == "run a missing workflow")
    return call(id, "corvane_run_workflow", R"({"workflow_id":"soak"})");
  if (kind == "status") return call(id, "corvane_status", "{}");
  if (kind == "trigger webhook") {
    return call(id, "corvane_trigger_webhook",
                fmt::format(R"({{"path":"/webhook/soak","body":{{"n":{}}}}})", id));
  }
  if (kind == "organize files")
    return call(id, "corvane_organize_files", R"({"directory":"Soak"})");
  if (kind == "list workflows") return call(id, "corvane_list_workflows", "null");
  if (kind == "list recipes") return call(id, "corvane_list_recipes", "[]");
  if (kind == "unknown tool") return call(id, "corvane_nothing", "{}");
  if (kind == "unknown method")
    return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"resources/list"}})", id);
  if (kind == "string id, CR LF")
    return fmt::format(R"({{"jsonrpc":"2.0","id":"s-{}","method":"ping"}})", id) + "\r";
  if (kind == "null id") return R"({"jsonrpc":"2.0","id":null,"method":"tools/list"})";
  if (kind == "array form") return fmt::format(R"(["2.0", {}, "ping", null])", id);
  if (kind == "notification") return R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
  if (kind == "blank line") return " \t ";
  if (kind == "empty object") return "{}";
  if (kind == "repeated member")
    return R"({"jsonrpc":"2.0","id":1,"method":"ping","method":"ping"})";
  if (kind == "not JSON") return fmt::format("request number {}", id);
  if (kind == "batch") return R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])";
  if (kind == "trailing characters") return R"({"jsonrpc":"2.0","id":1,"method":"ping"} {})";
  if (kind == "wrong member type") return R"({"jsonrpc":2,"id":1,"method":"ping"})";
  if (kind == "nested too deeply") {
    return R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + std::string(kDeepNesting, '[') +
           std::string(kDeepNesting, ']') + "}";
  }
  if (kind == "not UTF-8") return "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xC3\x28\"}";
  if (kind == "unterminated") return R"({"jsonrpc":"2.0","id":1,"method":"pi)";
  throw std::logic_error("unknown line kind");
}

json expected_id(std::string_view kind, std::uint64_t id) {
  if (kind == "string id, CR LF") return fmt::format("s-{}", id);
  if (kind == "null id") return nullptr;
  return id;
}

// What is wrong with `reply` as the answer to a line of `kind`; empty when nothing.
std::string problem_with(const std::string& reply, const LineKind& kind, std::uint64_t id) {
  const json message = json::parse(reply, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return "not one JSON object";
  if (message.value("jsonrpc", "") != "2.0") return "not jsonrpc 2.0";
  if (kind.outcome == Outcome::ParseError) {
    if (!reply.starts_with(R"({"error":{"code":-32700,"message":"Parse error: )") ||
        !message["id"].is_null() || message.size() != 3) {
      return "not the parse-error reply";
    }
    return {};
  }
  if (!reply.starts_with(R"({"jsonrpc":"2.0","id":)") || message.size() != 3)
    return "not framed as a reply";
  if (message["id"] != expected_id(kind.name, id)) return "wrong id";
  if (kind.outcome == Outcome::Result) {
    return message.contains("result") ? "" : "an error where a result was due";
  }
  if (!message.contains("error") || message["error"].value("code", 0) != kind.error_code) {
    return "not the expected error";
  }
  return {};
}

struct Options {
  std::string program = tessaly::testing::program_path();
  std::uint64_t lines = 1'000'000;
  double memory_margin_percent = 10;
  long memory_slack_kib = 2048;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Soak test of the tessaly-flow MCP bridge"};
  app.add_option("--program", options.program, "tessaly-flow binary")->capture_default_str();
  app.add_option("--lines", options.lines, "lines sent")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--memory-margin", options.memory_margin_percent,
                 "allowed growth of resident memory, percent")
      ->capture_default_str();
  app.add_option("--memory-slack", options.memory_slack_kib,
                 "allowed growth in KiB when that is more than the percentage")
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  signal(SIGPIPE, SIG_IGN);

  const std::vector<std::size_t> cycle = kind_cycle();
  const auto kind_at = [&cycle](std::uint64_t serial) -> const LineKind& {
    return kKinds[cycle[serial % cycle.size()]];
  };

  setenv("TESSALY_PROGRAM", options.program.c_str(), 1);
  tessaly::testing::RunningProgram bridge({"mcp"});
  const auto started = Clock::now();
  std::atomic<bool> writer_ok{true};
  std::thread writer([&] {
    std::string batch;
    for (std::uint64_t serial = 0; serial < options.lines && writer_ok; ++serial) {
      batch += line_for(kind_at(serial).name, serial);
      batch += '\n';
      if (batch.size() > 64 * 1024 || serial + 1 == options.lines) {
        if (!bridge.write_stdin(batch)) writer_ok = false;
        batch.clear();
      }
    }
  });

  std::uint64_t expected_replies = 0;
  std::uint64_t replies = 0;
  std::uint64_t errors = 0;
  std::vector<std::string> failures;
  const auto fail = [&](std::string what) {
    if (++errors <= kFailuresShown) failures.push_back(std::move(what));
  };
  long rss_warm = -1;
  std::uint64_t warm_line = 0;
  std::uint64_t webhooks = 0;
  long rss_end = -1;
  const std::uint64_t warm_serial =
      static_cast<std::uint64_t>(static_cast<double>(options.lines) * kWarmShare);

  for (std::uint64_t serial = 0; serial < options.lines && errors < kFailuresShown; ++serial) {
    const LineKind& kind = kind_at(serial);
    if (rss_warm < 0 && serial >= warm_serial && webhooks > kEventLogLimit) {
      rss_warm = process_memory_kib(bridge.pid(), "VmRSS:");
      warm_line = serial;
    }
    if (kind.name == "trigger webhook") ++webhooks;
    if (kind.outcome == Outcome::None) continue;
    ++expected_replies;
    bool partial = false;
    const auto reply = bridge.read_stdout_line(kReplyTimeout, &partial);
    if (!reply) {
      fail(fmt::format("line {} ({}): no reply", serial, kind.name));
      break;
    }
    ++replies;
    if (partial) fail(fmt::format("line {} ({}): reply without LF", serial, kind.name));
    if (const std::string problem = problem_with(*reply, kind, serial); !problem.empty()) {
      fail(fmt::format("line {} ({}): {}: {}", serial, kind.name, problem, reply->substr(0, 300)));
    }
  }
  // Read while the bridge still waits for more input: once its input ends
  // it exits, and its memory can no longer be read.
  writer.join();
  rss_end = process_memory_kib(bridge.pid(), "VmRSS:");
  const long rss_peak = process_memory_kib(bridge.pid(), "VmHWM:");
  bridge.close_stdin();
  if (rss_end < 0 || rss_peak < 0) fail("the bridge's memory could not be read before its end");
  if (rss_warm < 0) {
    fmt::print("note: too few lines to fill the webhook event log; memory is not judged\n");
    rss_warm = rss_end;
    warm_line = options.lines;
  }

  if (errors == 0) {
    if (const auto extra = bridge.read_stdout_line(kReplyTimeout))
      fail("output after the last reply: " + extra->substr(0, 300));
  }
  const tessaly::testing::ProgramOutput rest = bridge.wait(kExitTimeout);
  const int status = rest.status;
  const std::string& error_output = rest.err;
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (status != 0) fail(fmt::format("exit status {} at the end of input", status));
  if (!error_output.empty()) fail("wrote on standard error: " + error_output.substr(0, 300));
  if (!writer_ok) fail("the bridge stopped reading its input");

  const long allowed_kib = std::max(
      options.memory_slack_kib,
      static_cast<long>(static_cast<double>(rss_warm) * options.memory_margin_percent / 100));
  const bool memory_flat = rss_end - rss_warm <= allowed_kib;

  fmt::print("MCP soak: {} lines in {:.1f} s ({:.0f} lines/s)\n", options.lines, seconds,
             static_cast<double>(options.lines) / seconds);
  fmt::print("  replies {} of {} due (requests with an id and undecodable lines), errors {}\n",
             replies, expected_replies, errors);
  for (const std::string& failure : failures) fmt::print("    {}\n", failure);
  fmt::print("  exit status {}\n", status);
  fmt::print(
      "  bridge resident memory: {} KiB at line {} (webhook log full), {} KiB at the end "
      "({:+} KiB, allowed {}), peak {} KiB\n",
      rss_warm, warm_line, rss_end, rss_end - rss_warm, allowed_kib, rss_peak);
  const bool passed = errors == 0 && memory_flat && replies == expected_replies;
  fmt::print("{}\n", passed ? "PASS" : "FAIL");
  return passed ? 0 : 1;
}
