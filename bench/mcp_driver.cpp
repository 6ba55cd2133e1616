// Speed and memory of `tessaly-flow mcp` as a client sees them: starts the
// bridge, sends "initialize", then a burst of requests back to back (one
// burst of "tools/list", one of "tools/call" running a workflow), reading
// every reply. Reports the server's CPU time per request (from /proc), the
// throughput, the round-trip time of requests sent one at a time, and the
// server's peak resident memory. Linux only.
//
// With --floor, each round is followed (or, in even rounds, preceded) by the
// same round against the floor program, a stdio server that answers every
// line with a fixed reply as long as the bridge's, and the ratios of the
// medians and of each round are printed.

#include <fmt/format.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/program_runner.h"

namespace {

using Clock = std::chrono::steady_clock;
using tessaly::testing::process_memory_kib;

constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"mcp_driver","version":"1.0.0"}}})";

struct Scenario {
  std::string name;
  std::string params;  // the request's "params" member, or empty
  std::string method;
};

std::string message_line(const Scenario& scenario, std::size_t id) {
  std::string line = fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"{}")", id, scenario.method);
  if (!scenario.params.empty()) line += fmt::format(R"(,"params":{})", scenario.params);
  return line + "}\n";
}

// How long a reply may take before the bridge counts as stuck.
constexpr auto kReplyTimeout = std::chrono::seconds(60);

// The next reply line of `bridge`; the bridge ending early is an error.
std::string receive(tessaly::testing::RunningProgram& bridge) {
  auto line = bridge.read_stdout_line(kReplyTimeout);
  if (!line) throw std::runtime_error("the bridge ended early");
  return std::move(*line);
}

void send(tessaly::testing::RunningProgram& bridge, std::string_view bytes) {
  if (!bridge.write_stdin(bytes)) throw std::runtime_error("the bridge stopped reading");
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// CPU time of all the process's threads: user + system from /proc/<pid>/stat
// (clock ticks), and the scheduler's nanosecond account summed over threads.
struct CpuTime {
  double stat_seconds = 0;
  double sched_seconds = 0;
};

CpuTime cpu_time(pid_t pid) {
  CpuTime time;
  time.stat_seconds = tessaly::testing::process_cpu_seconds(pid);
  for (const auto& task : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid))) {
    unsigned long long on_cpu_ns = 0;
    std::istringstream(read_text(task.path() / "schedstat")) >> on_cpu_ns;
    time.sched_seconds += static_cast<double>(on_cpu_ns) / 1e9;
  }
  return time;
}

// A "VmHWM:" or "VmRSS:" figure of /proc/<pid>/status, in kB.
struct Figures {
  double cpu_us_stat = 0;   // server CPU per request, /proc/<pid>/stat
  double cpu_us_sched = 0;  // the same from the scheduler's account
  double requests_per_second = 0;
  double round_trip_p50_us = 0;
  double rss_after_initialize_mb = 0;
  double rss_after_burst_mb = 0;
  double peak_rss_mb = 0;
};

// A server to start for a round: the program and its arguments.
struct Server {
  std::string program;
  std::vector<std::string> args;
};

Figures run_round(const Server& server, const Scenario& scenario, std::size_t requests,
                  std::size_t one_at_a_time, std::size_t* reply_size = nullptr) {
  Figures figures;
  setenv("TESSALY_PROGRAM", server.program.c_str(), 1);
  tessaly::testing::RunningProgram bridge(server.args);
  send(bridge, std::string(kInitialize) + "\n");
  if (receive(bridge).find("tessaly-corvane-mcp") == std::string::npos) {
    throw std::runtime_error("unexpected initialize reply");
  }
  figures.rss_after_initialize_mb =
      static_cast<double>(process_memory_kib(bridge.pid(), "VmRSS:")) / 1024;

  std::string burst;
  for (std::size_t id = 1; id <= requests; ++id) burst += message_line(scenario, id);

  const CpuTime before = cpu_time(bridge.pid());
  const auto started = Clock::now();
  std::thread writer([&] { send(bridge, burst); });
  for (std::size_t i = 0; i < requests; ++i) {
    const std::string reply = receive(bridge);
    if (reply.find(R"("result")") == std::string::npos) {
      writer.join();
      throw std::runtime_error(scenario.name + " was answered with an error");
    }
    if (reply_size != nullptr && i == 0) *reply_size = reply.size() + 1;  // and its newline
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  writer.join();
  const CpuTime after = cpu_time(bridge.pid());

  const auto per_request_us = [&](double seconds) {
    return seconds * 1e6 / static_cast<double>(requests);
  };
  figures.cpu_us_stat = per_request_us(after.stat_seconds - before.stat_seconds);
  figures.cpu_us_sched = per_request_us(after.sched_seconds - before.sched_seconds);
  figures.requests_per_second = static_cast<double>(requests) / elapsed;
  figures.rss_after_burst_mb =
      static_cast<double>(process_memory_kib(bridge.pid(), "VmRSS:")) / 1024;
  figures.peak_rss_mb = static_cast<double>(process_memory_kib(bridge.pid(), "VmHWM:")) / 1024;

  std::vector<double> round_trips;
  round_trips.reserve(one_at_a_time);
  for (std::size_t i = 0; i < one_at_a_time; ++i) {
    const std::string line = message_line(scenario, requests + 1 + i);
    const auto sent = Clock::now();
    send(bridge, line);
    receive(bridge);
    round_trips.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
  }
  std::nth_element(round_trips.begin(), round_trips.begin() + round_trips.size() / 2,
                   round_trips.end());
  figures.round_trip_p50_us = round_trips[round_trips.size() / 2];
  return figures;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void print_row(std::string_view label, const Figures& f) {
  fmt::print("  {:<8} {:>9.2f} {:>10.2f} {:>11.0f} {:>12.1f} {:>9.2f} {:>9.2f} {:>9.2f}\n", label,
             f.cpu_us_stat, f.cpu_us_sched, f.requests_per_second, f.round_trip_p50_us,
             f.rss_after_initialize_mb, f.rss_after_burst_mb, f.peak_rss_mb);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Measures tessaly-flow mcp from outside: CPU per request, throughput, round trip, memory"};
  std::string program = tessaly::testing::program_path();
  std::size_t rounds = 5;
  std::size_t requests = 20'000;
  std::size_t one_at_a_time = 2'000;
  std::string floor;
  app.add_option("--program", program, "tessaly-flow binary")->capture_default_str();
  app.add_option("--floor", floor, "mcp_floor binary, measured in the same rounds");
  app.add_option("--rounds", rounds, "rounds per scenario (medians are reported)")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--requests", requests, "requests sent back to back per round")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--one-at-a-time", one_at_a_time, "requests timed one at a time per round")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  CLI11_PARSE(app, argc, argv);
  // A bridge that dies mid-burst is reported, not a signal that ends the driver.
  signal(SIGPIPE, SIG_IGN);
  const Server bridge{program, {"mcp"}};

  const std::vector<Scenario> scenarios = {
      // The floor: reading, decoding and writing, with the least work between.
      {"ping", "", "ping"},
      {"tools/list", "", "tools/list"},
      {"tools/call corvane_run_workflow",
       R"({"name":"corvane_run_workflow","arguments":{"workflow_id":"recipe_kb1_corvane","payload":{"amount":3500,"customer":"Bench Co"}}})",
       "tools/call"},
  };

  try {
    for (const Scenario& scenario : scenarios) {
      fmt::print("{}: {} requests back to back, {} one at a time, {} rounds\n", scenario.name,
                 requests, one_at_a_time, rounds);
      fmt::print("  {:<8} {:>9} {:>10} {:>11} {:>12} {:>9} {:>9} {:>9}\n", "round", "cpu µs",
                 "cpu µs", "requests/s", "p50 rtt µs", "rss MB", "rss MB", "peak MB");
      fmt::print("  {:<8} {:>9} {:>10} {:>11} {:>12} {:>9} {:>9} {:>9}\n", "", "(stat)", "(sched)",
                 "", "", "(init)", "(burst)", "(VmHWM)");
      std::vector<Figures> all;
      std::vector<Figures> floor_all;
      std::vector<double> round_ratios;
      std::size_t reply_size = 0;
      for (std::size_t round = 1; round <= rounds; ++round) {
        // The floor goes first in even rounds, so neither always meets a warm core; its
        // reply size comes from the bridge's reply in the first round.
        const bool floor_first = !floor.empty() && round % 2 == 0 && round > 1;
        const auto run_floor = [&] {
          floor_all.push_back(run_round(Server{floor, {std::to_string(reply_size)}}, scenario,
                                        requests, one_at_a_time));
          print_row(std::to_string(round) + " floor", floor_all.back());
        };
        if (floor_first) run_floor();
        all.push_back(run_round(bridge, scenario, requests, one_at_a_time, &reply_size));
        print_row(std::to_string(round), all.back());
        if (!floor.empty() && !floor_first) run_floor();
        if (!floor.empty()) {
          round_ratios.push_back(all.back().cpu_us_sched / floor_all.back().cpu_us_sched);
        }
      }
      const auto median_of = [](const std::vector<Figures>& figures, double Figures::*member) {
        std::vector<double> values;
        for (const Figures& f : figures) values.push_back(f.*member);
        return median(values);
      };
      const auto medians = [&](const std::vector<Figures>& figures) {
        return Figures{median_of(figures, &Figures::cpu_us_stat),
                       median_of(figures, &Figures::cpu_us_sched),
                       median_of(figures, &Figures::requests_per_second),
                       median_of(figures, &Figures::round_trip_p50_us),
                       median_of(figures, &Figures::rss_after_initialize_mb),
                       median_of(figures, &Figures::rss_after_burst_mb),
                       median_of(figures, &Figures::peak_rss_mb)};
      };
      const Figures program_median = medians(all);
      print_row("median", program_median);
      if (!floor.empty()) {
        const Figures floor_median = medians(floor_all);
        print_row("floor", floor_median);
        fmt::print("  cpu (sched) to the floor: {:.2f}x of the medians, {:.2f}x median of rounds\n",
                   program_median.cpu_us_sched / floor_median.cpu_us_sched, median(round_ratios));
      }
    }
  } catch (const std::exception& error) {
    fmt::print(stderr, "mcp_driver: {}\n", error.what());
    return 1;
  }
  return 0;
}
