// Flood soak of the Web HUD: hostile clients that each open a connection,
// send a request line, headers announcing a 65,000-byte body and part of
// that body (up to 60 KB), and then wait without a word more. New ones keep
// arriving for a while. Meanwhile a good client asks for GET /api/status
// again and again. The server must keep answering the good client within a
// second, hold its resident memory within a bound however many hostile
// clients come, give the memory back after they have gone, leak no
// descriptor, and not spin while it holds as many connections as it may.
// A second round starts the server with a small descriptor limit.
// Linux only (reads /proc); under Wine only the good client's service is
// judged. Exit status 0 when every check holds.

#include <fmt/format.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_client.h"
#include "support/program_runner.h"

namespace {

using namespace std::chrono_literals;
using tessaly::testing::LoopbackClient;
using tessaly::testing::process_memory_kib;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kAnnouncedBody = 65'000;
constexpr std::size_t kMostBodySent = 60'000;
constexpr auto kGoodReplyLimit = 1s;
// How long memory may take to come back down after the flood.
constexpr auto kSettleLimit = 15s;
// What each worker thread of the server may keep for reuse after a flood
// (the event loop's recycled handlers and frames, its thread's caches): the
// server has one worker per processor it may use, so a flood spread over
// many keeps more, however many clients came.
constexpr long kKeptPerWorkerKib = 64;

// The server's worker threads: one per processor it may use, which it
// inherits from this process.
long server_workers() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
  return std::max(1, CPU_COUNT(&usable));
}

// Where memory must be back to after a flood.
long settled_bound_kib(long idle_kib) {
  return 2 * idle_kib + kKeptPerWorkerKib * server_workers();
}

// The share of one core the server may use while it only holds connections.
constexpr double kMostIdleCpuShare = 0.05;

struct Options {
  std::string program = tessaly::testing::program_path();
  std::size_t clients = 2'000;
  double seconds = 5;
  std::size_t good_requests = 200;
  long most_peak_kib = 48 * 1024;
  std::size_t small_descriptor_limit = 64;
  std::size_t small_round_clients = 300;
  bool windows = tessaly::testing::program_is_windows();
};

struct Round {
  std::string name;
  std::size_t hostile = 0;
  std::size_t refused = 0;           // hostile connections that could not be made
  std::vector<double> good_seconds;  // one per good request answered
  std::size_t good_failed = 0;
  long idle_kib = -1;
  long peak_kib = -1;
  long settled_kib = -1;
  double settle_seconds = 0;
  std::size_t descriptors_before = 0;
  std::size_t descriptors_after = 0;
  double holding_cpu_share = -1;
};

std::size_t open_descriptors(pid_t pid) {
  std::error_code error;
  std::size_t count = 0;
  for (auto it = std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid), error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

bool good_request(int port, Round& round) {
  const auto started = Clock::now();
  LoopbackClient client(port, 5s);
  const bool answered = client.connected() &&
                        client.send_all("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") &&
                        client.read_to_close().starts_with("HTTP/1.1 200 OK");
  if (!answered) {
    ++round.good_failed;
    return false;
  }
  round.good_seconds.push_back(std::chrono::duration<double>(Clock::now() - started).count());
  return true;
}

std::string hostile_request(std::mt19937_64& random) {
  std::string request = fmt::format(
      "POST /api/run HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: {}\r\n\r\n",
      kAnnouncedBody);
  const std::size_t body = std::uniform_int_distribution<std::size_t>(0, kMostBodySent)(random);
  request.append(body, 'x');
  return request;
}

// Opens `count` hostile connections spread over `duration`, holds them all,
// and asks the good client's requests in between; returns once every good
// request has been asked. The connections stay open in `held`.
void flood(int port, std::size_t count, std::chrono::duration<double> duration,
           std::size_t good_requests, Round& round,
           std::vector<std::unique_ptr<LoopbackClient>>& held) {
  std::mt19937_64 random(42);
  std::thread good([&] {
    const auto gap = duration / static_cast<double>(std::max<std::size_t>(good_requests, 1));
    const auto started = Clock::now();
    for (std::size_t i = 0; i < good_requests; ++i) {
      std::this_thread::sleep_until(started + std::chrono::duration_cast<Clock::duration>(gap * i));
      good_request(port, round);
    }
  });
  const auto started = Clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    std::this_thread::sleep_until(
        started + std::chrono::duration_cast<Clock::duration>(
                      duration * (static_cast<double>(i) / static_cast<double>(count))));
    auto client = std::make_unique<LoopbackClient>(port, 1s);
    if (!client->connected() || !client->send_all(hostile_request(random))) {
      ++round.refused;
      continue;
    }
    held.push_back(std::move(client));
    ++round.hostile;
  }
  good.join();
}

// One server life: idle reading, the flood, the holding, the aftermath.
Round run_round(const Options& options, std::string name, std::size_t clients,
                std::size_t descriptor_limit) {
  Round round;
  round.name = std::move(name);
  const int port = tessaly::testing::free_port();

  rlimit own{};
  getrlimit(RLIMIT_NOFILE, &own);
  if (descriptor_limit != 0) {
    rlimit small = own;
    small.rlim_cur = descriptor_limit;
    setrlimit(RLIMIT_NOFILE, &small);
  }
  tessaly::testing::RunningProgram server({"ui", "-p", std::to_string(port)});
  setrlimit(RLIMIT_NOFILE, &own);
  if (!tessaly::testing::hud_started_on(server, port)) {
    fmt::print("FAIL [{}]: the server did not start\n", round.name);
    ++round.good_failed;
    return round;
  }
  const pid_t pid = server.pid();
  for (int i = 0; i < 50; ++i) good_request(port, round);
  round.good_seconds.clear();
  std::this_thread::sleep_for(500ms);
  round.idle_kib = process_memory_kib(pid, "VmRSS:");
  round.descriptors_before = open_descriptors(pid);

  {
    std::vector<std::unique_ptr<LoopbackClient>> held;
    held.reserve(clients);
    flood(port, clients, std::chrono::duration<double>(options.seconds), options.good_requests,
          round, held);
    // Everything is held now and nothing new arrives: the server only waits.
    std::this_thread::sleep_for(500ms);
    const double cpu_before = tessaly::testing::process_cpu_seconds(pid);
    const auto hold_started = Clock::now();
    std::this_thread::sleep_for(3s);
    const double held_for = std::chrono::duration<double>(Clock::now() - hold_started).count();
    round.holding_cpu_share = (tessaly::testing::process_cpu_seconds(pid) - cpu_before) / held_for;
    round.peak_kib = process_memory_kib(pid, "VmHWM:");
  }  // every hostile client closes here

  const auto closed = Clock::now();
  do {
    std::this_thread::sleep_for(250ms);
    round.settled_kib = process_memory_kib(pid, "VmRSS:");
    round.descriptors_after = open_descriptors(pid);
  } while ((round.settled_kib > settled_bound_kib(round.idle_kib) ||
            round.descriptors_after != round.descriptors_before) &&
           Clock::now() - closed < kSettleLimit);
  round.settle_seconds = std::chrono::duration<double>(Clock::now() - closed).count();
  if (!good_request(port, round)) fmt::print("FAIL [{}]: no answer after the flood\n", round.name);
  return round;
}

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

bool judge(const Options& options, const Round& round, bool judge_memory) {
  bool ok = true;
  const auto fail = [&](const std::string& what) {
    fmt::print("FAIL [{}]: {}\n", round.name, what);
    ok = false;
  };
  const double p50 = percentile(round.good_seconds, 0.50);
  const double p99 = percentile(round.good_seconds, 0.99);
  fmt::print(
      "[{}] {} hostile clients held ({} refused), good client {} answered, {} failed, "
      "p50 {:.1f} ms, p99 {:.1f} ms, max {:.1f} ms\n",
      round.name, round.hostile, round.refused, round.good_seconds.size(), round.good_failed,
      p50 * 1e3, p99 * 1e3, percentile(round.good_seconds, 1.0) * 1e3);
  if (round.good_failed != 0) fail(fmt::format("{} good requests unanswered", round.good_failed));
  if (p99 > std::chrono::duration<double>(kGoodReplyLimit).count()) {
    fail("the good client's p99 is over a second");
  }
  if (!judge_memory) return ok;
  fmt::print(
      "[{}] RSS idle {} KiB, peak {} KiB, {} KiB {:.1f} s after the flood; descriptors {} "
      "before, {} after; CPU while holding {:.1f} % of a core\n",
      round.name, round.idle_kib, round.peak_kib, round.settled_kib, round.settle_seconds,
      round.descriptors_before, round.descriptors_after, round.holding_cpu_share * 100);
  if (round.peak_kib > options.most_peak_kib) fail("peak resident memory over the bound");
  if (round.settled_kib > settled_bound_kib(round.idle_kib)) {
    fail("memory not back within twice the idle figure and what the workers keep");
  }
  if (round.descriptors_after != round.descriptors_before) fail("descriptors leaked");
  if (round.holding_cpu_share > kMostIdleCpuShare) fail("the server spins while it holds");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Flood soak of the tessaly-flow Web HUD"};
  app.add_option("--program", options.program, "tessaly-flow binary")->capture_default_str();
  app.add_option("--clients", options.clients, "hostile clients")->capture_default_str();
  app.add_option("--seconds", options.seconds, "how long new hostile clients keep arriving")
      ->capture_default_str();
  app.add_option("--good-requests", options.good_requests, "good requests during the flood")
      ->capture_default_str();
  app.add_option("--most-peak-kib", options.most_peak_kib, "bound on the server's peak RSS")
      ->capture_default_str();
  app.add_option("--small-round-clients", options.small_round_clients,
                 "hostile clients against a server with a small descriptor limit (0: no round)")
      ->capture_default_str();
  bool full = false;
  app.add_flag("--full", full, "10,000 hostile clients arriving over 30 s");
  CLI11_PARSE(app, argc, argv);
  if (full) {
    options.clients = 10'000;
    options.seconds = 30;
  }
  std::signal(SIGPIPE, SIG_IGN);
  setenv("TESSALY_PROGRAM", options.program.c_str(), 1);

  // Every hostile client is a descriptor of this process.
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur != RLIM_INFINITY && options.clients + 256 > limit.rlim_cur) {
    options.clients = limit.rlim_cur > 512 ? limit.rlim_cur - 256 : 256;
    fmt::print("only {} descriptors: {} hostile clients\n", limit.rlim_cur, options.clients);
  }

  // Under Wine the program's memory and descriptors are Wine's: only
  // service is judged.
  const bool judge_memory = !options.windows;
  bool ok = judge(options, run_round(options, "flood", options.clients, 0), judge_memory);
  if (options.small_round_clients != 0 && !options.windows) {
    ok = judge(options,
               run_round(options, "64 descriptors", options.small_round_clients,
                         options.small_descriptor_limit),
               judge_memory) &&
         ok;
  }
  fmt::print("{}\n", ok ? "HUD flood soak passed" : "HUD flood soak FAILED");
  return ok ? 0 : 1;
}
