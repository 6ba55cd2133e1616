// The HUD's connections under arbitrary arrival patterns: requests cut into
// pieces with pauses between them, bytes after the request, a half-close
// before or after it is whole, clients that read slowly through a small
// receive buffer. Whatever the pattern, a reply that is due arrives whole,
// and never more than one; a reset may come only after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_client.h"
#include "support/program_runner.h"

namespace tessaly::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kCases = 240;
constexpr int kClientThreads = 8;

std::string post(std::string_view path, std::string_view body) {
  return "POST " + std::string(path) +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + std::string(body);
}

std::string chunked(std::string_view path, std::string_view body) {
  std::string request = "POST " + std::string(path) +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += 7) {
    const std::string_view piece = body.substr(at, 7);
    char size[8];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    request += std::string(size) + "\r\n" + std::string(piece) + "\r\n";
  }
  return request + "0\r\n\r\n";
}

// The requests the patterns carry, from a few bytes to replies of megabytes.
std::vector<std::string> requests() {
  return {
      "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "GET / HTTP/1.1\r\n\r\n",
      "GET /api/history HTTP/1.1\r\n\r\n",
      "OPTIONS /api/run HTTP/1.1\r\n\r\n",
      post("/api/run", R"({"workflow_id":"recipe_kb2_ecom","payload":{"n":1}})"),
      chunked("/api/run", R"({"payload":{"text":")" + std::string(3000, 't') + "\"}}"),
      chunked("/webhook/x", "{}"),
      post("/api/run", std::string(70'000, ' ')),  // refused as too large
  };
}

struct Pattern {
  std::string request;
  std::vector<std::size_t> cuts;  // where pieces end, increasing
  std::chrono::microseconds pause{0};
  std::string after;               // bytes sent after the request
  bool half_close = false;         // after everything is sent
  std::size_t close_early_at = 0;  // half-close after this many bytes, when not 0
  int receive_buffer = 0;
};

Pattern random_pattern(std::mt19937& random, const std::vector<std::string>& all) {
  Pattern pattern;
  pattern.request = all[random() % all.size()];
  const std::size_t pieces = random() % 6;
  for (std::size_t i = 0; i < pieces; ++i)
    pattern.cuts.push_back(random() % pattern.request.size());
  std::sort(pattern.cuts.begin(), pattern.cuts.end());
  pattern.pause = std::chrono::microseconds(random() % 3000);
  switch (random() % 4) {
    case 0:
      pattern.after = "\r\n";
      break;
    case 1:
      pattern.after = "GET /api/status HTTP/1.1\r\n\r\n";
      break;
    default:
      break;
  }
  pattern.half_close = random() % 3 == 0;
  if (random() % 8 == 0) pattern.close_early_at = 1 + random() % pattern.request.size();
  if (random() % 3 == 0) pattern.receive_buffer = 4096;
  return pattern;
}

// Whether `bytes` is one whole reply: the preflight text, or a head whose
// Content-Length bytes of body follow, and nothing after.
::testing::AssertionResult one_whole_reply(const std::string& bytes) {
  if (bytes.starts_with("HTTP/1.1 204 No Content\r\n")) {
    if (bytes.size() == 153) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "preflight of " << bytes.size() << " bytes";
  }
  const auto head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string::npos) {
    return ::testing::AssertionFailure() << "no whole head in " << bytes.size() << " bytes";
  }
  const auto length_at = bytes.find("Content-Length: ");
  if (length_at == std::string::npos || length_at > head_end) {
    return ::testing::AssertionFailure() << "no Content-Length";
  }
  const std::size_t length = std::stoul(bytes.substr(length_at + 16));
  const std::size_t body = bytes.size() - head_end - 4;
  if (body != length) {
    return ::testing::AssertionFailure() << body << " of " << length << " body bytes";
  }
  return ::testing::AssertionSuccess();
}

class HudArrival : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    port_ = free_port();
    server_ = std::make_unique<RunningProgram>(
        std::vector<std::string>{"ui", "-p", std::to_string(port_)});
    server_->read_stdout_until("Press Ctrl+C to stop the Web HUD server.");
    // A history of a few megabytes, so that some replies outlast the
    // socket buffers.
    fill_history(port_, 100, 8'000);
  }
  static void TearDownTestSuite() { server_.reset(); }

  static int port_;
  static std::unique_ptr<RunningProgram> server_;
};

int HudArrival::port_ = 0;
std::unique_ptr<RunningProgram> HudArrival::server_;

TEST_F(HudArrival, EveryReplyThatIsDueArrivesWhole) {
  const std::vector<std::string> all = requests();
  std::vector<Pattern> patterns;
  std::mt19937 random(20270102);
  for (int i = 0; i < kCases; ++i) patterns.push_back(random_pattern(random, all));

  std::vector<std::string> failures(patterns.size());
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kClientThreads; ++thread) {
    threads.emplace_back([&, thread] {
      for (std::size_t i = static_cast<std::size_t>(thread); i < patterns.size();
           i += kClientThreads) {
        const Pattern& p = patterns[i];
        LoopbackClient client(port_, 15s, p.receive_buffer);
        std::size_t sent = 0;
        std::vector<std::size_t> ends = p.cuts;
        ends.push_back(p.request.size());
        for (const std::size_t end : ends) {
          std::size_t until = end;
          if (p.close_early_at != 0) until = std::min(until, p.close_early_at);
          if (until > sent) client.send_all(std::string_view(p.request).substr(sent, until - sent));
          sent = std::max(sent, until);
          if (p.close_early_at != 0 && sent >= p.close_early_at) break;
          std::this_thread::sleep_for(p.pause);
        }
        if (p.close_early_at == 0) client.send_all(p.after);
        if (p.half_close || p.close_early_at != 0) client.shutdown_sending();
        const std::string reply = client.read_to_close();
        const bool whole_request = p.close_early_at == 0;
        // A request cut short may be closed unanswered (no request line
        // yet); anything that does come is one whole reply. A reset after
        // the whole reply has reached the client takes nothing from it.
        if (reply.empty() && !whole_request) continue;
        const auto verdict = one_whole_reply(reply);
        if (!verdict || !client.closed()) {
          failures[i] = std::string(verdict ? "" : verdict.message()) +
                        (client.reset() ? " reset" : "") + (client.closed() ? "" : " left open") +
                        " for " + p.request.substr(0, p.request.find('\r')) + ", " +
                        std::to_string(ends.size()) + " pieces, after " +
                        std::to_string(p.after.size()) + " bytes, buffer " +
                        std::to_string(p.receive_buffer);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < failures.size(); ++i) {
    EXPECT_EQ(failures[i], "") << "case " << i;
  }
}

}  // namespace
}  // namespace tessaly::testing
