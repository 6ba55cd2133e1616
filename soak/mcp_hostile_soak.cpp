// The MCP bridge against hostile clients, each a fresh `tessaly-flow mcp`:
//  - one that writes one line of 16 MiB after another, some just over the
//    line limit and some just under it;
//  - one that sends runs whose 16 MiB payloads are small values (a node of
//    some 100 bytes for every 3 bytes of text), and one whose payloads are
//    the largest values that fit;
//  - one that sends requests but stops reading the replies, so that the
//    pipe to it fills, and reads them only later;
//  - one that goes away in the middle of the replies.
// The bridge's resident memory must stay under a stated bound, it must not
// spin while it waits for the client, and it must end with the documented
// status: 0 at the end of input, 1 (with "Error: " on standard error) when
// it can no longer write its replies. Linux only (reads /proc).

#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "support/program_runner.h"

namespace {

using namespace std::chrono_literals;
using tessaly::testing::process_memory_kib;
using tessaly::testing::RunningProgram;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLineLimit = 16 * 1024 * 1024;
// What the bridge may hold while it takes a line of one long string at the
// limit: the line, the JSON reader's copies of the string on the way into
// the request tree (about five times the line in all, measured: 90 MiB),
// and the program itself.
constexpr long kLongLineBoundKib = 6 * 16 * 1024 + 8 * 1024;
// Lines of runs with payloads of 16 MiB: the bridge's peak, and its memory
// once it has answered them and waits for more.
constexpr long kRunLinePeakBoundKib = 1024 * 1024;
constexpr long kRunLineAfterBoundKib = 256 * 1024;
// While it only waits for a client, the bridge may use this share of a core.
constexpr double kMostWaitingCpuShare = 0.05;

// The share of a core `pid` used over `period`.
double cpu_share_over(pid_t pid, std::chrono::duration<double> period) {
  const double before = tessaly::testing::process_cpu_seconds(pid);
  std::this_thread::sleep_for(period);
  return (tessaly::testing::process_cpu_seconds(pid) - before) / period.count();
}

std::string run_workflow_call(std::uint64_t id) {
  return fmt::format(
      R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"corvane_run_workflow","arguments":{{"workflow_id":"recipe_kb1_corvane"}}}}}})"
      "\n",
      id);
}

struct Check {
  bool ok = true;
  void fail(const std::string& what) {
    fmt::print("FAIL: {}\n", what);
    ok = false;
  }
};

// One 16 MiB line after another: half just over the limit (a parse error
// each), half a ping just under it (an empty result each).
void long_lines(std::size_t count, Check& check) {
  RunningProgram bridge({"mcp"});
  std::thread writer([&bridge, count] {
    for (std::size_t i = 0; i < count; ++i) {
      if (i % 2 == 0) {
        bridge.write_stdin(std::string(kLineLimit + 1, 'x') + "\n");
      } else {
        const std::string head =
            fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"ping","params":{{"pad":")", i);
        const std::string tail = "\"}}\n";
        bridge.write_stdin(head + std::string(kLineLimit - head.size() - tail.size() + 1, 'y') +
                           tail);
      }
    }
  });
  std::size_t parse_errors = 0;
  std::size_t results = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto reply = bridge.read_stdout_line(60s);
    if (!reply) break;
    if (reply->find("-32700") != std::string::npos) ++parse_errors;
    if (reply->find(R"("result":{})") != std::string::npos) ++results;
  }
  writer.join();
  // Read while the bridge still waits for input, so that it is there to read.
  const long peak = process_memory_kib(bridge.pid(), "VmHWM:");
  bridge.close_stdin();
  const auto ended = bridge.wait(30s);
  fmt::print(
      "long lines: {} lines of 16 MiB, {} parse errors, {} results, peak RSS {} KiB (bound {} "
      "KiB), exit {}\n",
      count, parse_errors, results, peak, kLongLineBoundKib, ended.status);
  if (parse_errors != (count + 1) / 2 || results != count / 2) {
    check.fail("long lines: not one reply per line");
  }
  if (peak < 0 || peak > kLongLineBoundKib) check.fail("long lines: memory over the bound");
  if (ended.status != 0) check.fail("long lines: the bridge did not end with 0");
}

// A corvane_run_workflow line of kLineLimit bytes (its LF not counted)
// whose payload is {"items":[item,item,...]}.
std::string run_line_of(std::uint64_t id, std::string_view item) {
  const std::string head = fmt::format(
      R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"corvane_run_workflow","arguments":{{"workflow_id":"recipe_kb1_corvane","payload":{{"items":[)",
      id);
  constexpr std::string_view kTail = "]}}}}";
  std::string line;
  line.reserve(kLineLimit + 1);
  line += head;
  line += item;
  while (line.size() + 1 + item.size() + kTail.size() <= kLineLimit) (line += ',') += item;
  line += kTail;
  line += '\n';
  return line;
}

// Runs with payloads of 16 MiB, `count` of them in one bridge, then an
// ordinary run: each is answered as `expected` says (the start of its
// reply) and the ordinary one with a result, within the memory bounds.
void run_lines(std::string_view name, std::string_view item, std::size_t count,
               std::string_view expected, Check& check) {
  RunningProgram bridge({"mcp"});
  const auto started = Clock::now();
  std::thread writer([&bridge, item, count] {
    const std::string line = run_line_of(1, item);  // the same text each time, made once
    for (std::size_t i = 0; i < count; ++i) bridge.write_stdin(line);
    bridge.write_stdin(run_workflow_call(2));
  });
  std::size_t as_expected = 0;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto reply = bridge.read_stdout_line(120s);
    if (!reply) break;
    longest = std::max(longest, reply->size());
    if (reply->starts_with(expected)) ++as_expected;
  }
  const auto ordinary = bridge.read_stdout_line(60s);
  writer.join();
  const double took = std::chrono::duration<double>(Clock::now() - started).count();
  // Read while the bridge still waits for input.
  const long peak = process_memory_kib(bridge.pid(), "VmHWM:");
  const long after = process_memory_kib(bridge.pid(), "VmRSS:");
  bridge.close_stdin();
  const auto ended = bridge.wait(30s);
  fmt::print(
      "{}: {} lines of 16 MiB, {} answered as expected (longest reply {} bytes), then an "
      "ordinary run {}; {:.1f} s; peak RSS {} KiB (bound {} KiB), RSS afterwards {} KiB (bound {} "
      "KiB), exit {}\n",
      name, count, as_expected, longest,
      ordinary && ordinary->find(R"("result")") != std::string::npos ? "answered" : "NOT answered",
      took, peak, kRunLinePeakBoundKib, after, kRunLineAfterBoundKib, ended.status);
  if (as_expected != count)
    check.fail(fmt::format("{}: not every line answered as expected", name));
  if (!ordinary || ordinary->find(R"("result")") == std::string::npos) {
    check.fail(fmt::format("{}: the ordinary run after them was not answered", name));
  }
  if (peak < 0 || peak > kRunLinePeakBoundKib)
    check.fail(fmt::format("{}: peak over the bound", name));
  if (after < 0 || after > kRunLineAfterBoundKib) {
    check.fail(fmt::format("{}: memory afterwards over the bound", name));
  }
  if (ended.status != 0) check.fail(fmt::format("{}: the bridge did not end with 0", name));
}

// Requests keep coming while nobody reads the replies: the bridge blocks on
// its full output, and so does the client's writing; nothing spins, nothing
// grows. Then every reply is read.
void unread_replies(std::size_t requests, Check& check) {
  RunningProgram bridge({"mcp"});
  bridge.write_stdin(run_workflow_call(0));
  bridge.read_stdout_line(10s);
  const long warm = process_memory_kib(bridge.pid(), "VmRSS:");
  std::thread writer([&bridge, requests] {
    for (std::size_t i = 1; i <= requests; ++i) bridge.write_stdin(run_workflow_call(i));
  });
  std::this_thread::sleep_for(1s);  // the pipes fill
  const double share = cpu_share_over(bridge.pid(), 3s);
  const long stalled = process_memory_kib(bridge.pid(), "VmRSS:");
  std::size_t replies = 0;
  while (replies < requests && bridge.read_stdout_line(30s)) ++replies;
  writer.join();
  bridge.close_stdin();
  const auto ended = bridge.wait(30s);
  fmt::print(
      "unread replies: {} requests, {} replies read afterwards, CPU while stalled {:.1f} % of a "
      "core, RSS {} KiB before, {} KiB stalled, exit {}\n",
      requests, replies, share * 100, warm, stalled, ended.status);
  if (replies != requests) check.fail("unread replies: replies lost");
  if (share > kMostWaitingCpuShare) check.fail("unread replies: the bridge spins while blocked");
  if (warm < 0 || stalled < 0 || stalled - warm > 1024) {
    check.fail("unread replies: memory grows while blocked");
  }
  if (ended.status != 0) check.fail("unread replies: the bridge did not end with 0");
}

// The client stops reading with replies still owed and goes: the bridge's
// next write fails, and it ends with status 1 and an error line.
void client_leaves(std::size_t requests, Check& check) {
  RunningProgram bridge({"mcp"});
  std::thread writer([&bridge, requests] {
    for (std::size_t i = 1; i <= requests; ++i) {
      if (!bridge.write_stdin(run_workflow_call(i))) break;
    }
  });
  bridge.read_stdout_line(10s);
  std::this_thread::sleep_for(500ms);  // the replies fill the pipe
  bridge.close_stdout();
  const auto started = Clock::now();
  const auto ended = bridge.wait(10s);
  const double took = std::chrono::duration<double>(Clock::now() - started).count();
  bridge.close_stdin();
  writer.join();
  fmt::print("client leaves: exit {} after {:.2f} s, standard error {:?}\n", ended.status, took,
             ended.err.substr(0, 120));
  if (ended.status != 1 || !ended.err.starts_with("Error: ")) {
    check.fail("client leaves: not ended with status 1 and an error line");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = tessaly::testing::program_path();
  std::size_t long_line_count = 8;
  std::size_t requests = 20'000;
  std::size_t small_value_lines = 20;
  std::size_t fitting_lines = 3;
  CLI::App app{"The tessaly-flow MCP bridge against hostile clients"};
  app.add_option("--program", program, "tessaly-flow binary")->capture_default_str();
  app.add_option("--long-lines", long_line_count, "16 MiB lines sent")->capture_default_str();
  app.add_option("--requests", requests, "requests whose replies are read late")
      ->capture_default_str();
  app.add_option("--small-value-lines", small_value_lines,
                 "runs with 16 MiB payloads of small values, refused")
      ->capture_default_str();
  app.add_option("--fitting-lines", fitting_lines,
                 "runs with 16 MiB payloads of the largest values that fit, answered")
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  std::signal(SIGPIPE, SIG_IGN);
  setenv("TESSALY_PROGRAM", program.c_str(), 1);

  Check check;
  long_lines(long_line_count, check);
  // Empty objects: 3 bytes of text, about 100 bytes of tree each.
  run_lines(
      "small values", "{}", small_value_lines,
      R"({"error":{"code":-32700,"message":"Parse error: request line too long"},"id":null,"jsonrpc":"2.0"})",
      check);
  // Numbers of eight digits: the longest reply a payload that fits can give.
  run_lines("values that fit", "12345678", fitting_lines,
            R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"text":")", check);
  unread_replies(requests, check);
  client_leaves(requests, check);
  fmt::print("{}\n",
             check.ok ? "MCP hostile-client soak passed" : "MCP hostile-client soak FAILED");
  return check.ok ? 0 : 1;
}
