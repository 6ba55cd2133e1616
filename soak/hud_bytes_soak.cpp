// Bytes soak of the Web HUD: runs whose bodies are ~64 KB of bytes that are
// not UTF-8 (each becomes U+FFFD, three bytes, and a run's text repeats its
// payload several times), then clients that ask for GET /api/history and
// never read, while fast readers take the whole history again and again.
// The server must hold its resident memory under a bound however many
// clients stall, and every fast reader must get the whole, correct history.
// With --rounds above 1, runs go on between the rounds while the stalled
// clients of earlier rounds still wait, so that waiting replies hold texts
// the history has let go. Linux only (reads /proc). Exit status 0 when every
// check holds.

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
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

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kHistoryRequest = "GET /api/history HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

struct Options {
  std::string program = tessaly::testing::program_path();
  std::size_t runs = 100;
  std::size_t payload_bytes = 64'000;
  std::vector<std::size_t> stalled = {16, 64};
  std::size_t fast_readers = 8;
  std::size_t reads_each = 3;
  std::size_t rounds = 1;
  long most_rss_kib = 160 * 1024;
};

std::string run_request(std::size_t payload_bytes) {
  // Bytes 0x80-0xFF alone are never UTF-8.
  std::string payload;
  for (std::size_t i = 0; i < payload_bytes; ++i) payload += static_cast<char>(0x80 + i % 128);
  const std::string body = R"({"workflow_id":"recipe_kb1_corvane","payload":")" + payload + "\"}";
  return fmt::format("POST /api/run HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: {}\r\n\r\n{}",
                     body.size(), body);
}

std::string body_of(const std::string& reply, std::string& fault) {
  const auto head_end = reply.find("\r\n\r\n");
  const auto length_at = reply.find("Content-Length: ");
  if (head_end == std::string::npos || length_at == std::string::npos) {
    fault = "no head";
    return {};
  }
  const std::string body = reply.substr(head_end + 4);
  if (body.size() != std::stoul(reply.substr(length_at + 16))) {
    fault = fmt::format("{} body bytes of {}", body.size(), reply.substr(length_at + 16, 12));
  }
  return body;
}

// The history as a fast reader gets it: whole, a JSON array of runs whose
// payload is the replaced text.
std::string check_history(const std::string& reply, std::size_t payload_bytes) {
  std::string fault;
  const std::string body = body_of(reply, fault);
  if (!fault.empty()) return fault;
  const auto history = nlohmann::json::parse(body, nullptr, false);
  if (!history.is_array() || history.empty()) return "not a list of runs";
  std::string expected;
  for (std::size_t i = 0; i < payload_bytes; ++i) expected += kReplacement;
  for (const auto& run : history) {
    if (run["steps"][0]["input_data"] != expected) return "a payload came back changed";
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Bytes soak of the tessaly-flow Web HUD"};
  app.add_option("--program", options.program, "the program under test");
  app.add_option("--runs", options.runs, "runs before each round");
  app.add_option("--payload-bytes", options.payload_bytes, "bytes of each run's payload");
  app.add_option("--stalled", options.stalled, "clients that never read, one figure per round");
  app.add_option("--fast-readers", options.fast_readers, "readers of the whole history");
  app.add_option("--rounds", options.rounds, "times the stalled rounds are repeated");
  app.add_option("--most-rss-kib", options.most_rss_kib, "bound on the server's resident memory");
  CLI11_PARSE(app, argc, argv);

  const int port = tessaly::testing::free_port();
  tessaly::testing::RunningProgram server({"ui", "-p", std::to_string(port)});
  server.read_stdout_until("Press Ctrl+C to stop the Web HUD server.");
  const pid_t pid = server.pid();
  fmt::print("[bytes] idle RSS {} KiB\n", process_memory_kib(pid, "VmRSS:"));

  const std::string request = run_request(options.payload_bytes);
  bool failed = false;
  std::vector<std::unique_ptr<LoopbackClient>> stalled;  // held across rounds
  for (std::size_t round = 0; round < options.rounds; ++round) {
    for (std::size_t run = 0; run < options.runs; ++run) {
      LoopbackClient client(port);
      client.send_all(request);
      if (!client.read_to_close().starts_with("HTTP/1.1 200 OK")) {
        fmt::print("[bytes] a run was not answered 200\n");
        failed = true;
      }
    }
    for (const std::size_t count : options.stalled) {
      for (std::size_t i = 0; i < count; ++i) {
        // A small receive buffer: the reply waits at the server, not here.
        stalled.push_back(std::make_unique<LoopbackClient>(port, 30s, 4096));
        stalled.back()->send_all(kHistoryRequest);
      }
      std::atomic<std::size_t> whole{0};
      std::vector<std::string> faults(options.fast_readers);
      std::vector<std::thread> readers;
      const auto started = Clock::now();
      for (std::size_t r = 0; r < options.fast_readers; ++r) {
        readers.emplace_back([&, r] {
          for (std::size_t read = 0; read < options.reads_each; ++read) {
            LoopbackClient client(port, 30s);
            client.send_all(kHistoryRequest);
            const std::string fault = check_history(client.read_to_close(), options.payload_bytes);
            if (fault.empty()) {
              ++whole;
            } else {
              faults[r] = fault;
            }
          }
        });
      }
      long most_rss = 0;
      while (whole < options.fast_readers * options.reads_each && Clock::now() - started < 60s) {
        most_rss = std::max(most_rss, process_memory_kib(pid, "VmRSS:"));
        std::this_thread::sleep_for(20ms);
        bool done = true;
        for (const auto& fault : faults) done = done && fault.empty();
        if (!done) break;
      }
      for (auto& reader : readers) reader.join();
      most_rss = std::max(most_rss, process_memory_kib(pid, "VmRSS:"));
      std::string fault;
      for (const auto& f : faults) fault = f.empty() ? fault : f;
      fmt::print(
          "[bytes] round {}, {} clients stalled ({} in all): {} of {} fast reads whole{}; RSS at "
          "most {} KiB\n",
          round + 1, count, stalled.size(), whole.load(), options.fast_readers * options.reads_each,
          fault.empty() ? "" : ", a fault: " + fault, most_rss);
      failed = failed || !fault.empty() || whole < options.fast_readers * options.reads_each ||
               most_rss > options.most_rss_kib;
    }
  }
  const long peak = process_memory_kib(pid, "VmHWM:");
  fmt::print("[bytes] peak RSS {} KiB (bound {} KiB)\n", peak, options.most_rss_kib);
  failed = failed || peak > options.most_rss_kib;
  fmt::print("[bytes] {}\n", failed ? "FAILED" : "passed");
  return failed ? 1 : 0;
}
