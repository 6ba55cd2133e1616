// Soak test of the Web HUD: starts `tessaly-flow ui` on a free loopback
// port and sends it a few hundred thousand requests over every route from
// concurrent clients, mixed with clients that misbehave: some send their
// request byte by byte, some connect and send nothing, some close in the
// middle of a request, some send random bytes, some send more than the
// server's buffer holds. Afterwards the server must still answer, every
// complete request must have had exactly one well-formed reply that fits its
// route, the history must hold 100 entries, and the server's resident memory
// must be back within a small margin of what it was after the warm-up.
// Linux only (reads /proc). Exit status 0 when every check holds.

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/loopback_client.h"
#include "support/program_runner.h"

namespace {

using namespace std::chrono_literals;
using tessaly::testing::process_memory_kib;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// The server gives a peer 10 s from accept to deliver its request.
constexpr auto kServerReadTimeout = 10s;
// How long a client waits for a reply or for the server to close.
constexpr auto kReplyTimeout = kServerReadTimeout + 5s;
// Pause between the bytes of a slow client.
constexpr auto kSlowBytePause = 300us;
// Bytes in an over-long request: more than the server's 65,536-byte buffer.
constexpr std::size_t kOversizeRequestBytes = 70'000;
constexpr std::size_t kMaxGarbageBytes = 3'000;
constexpr std::size_t kHistoryLimit = 100;
constexpr std::size_t kEventLogLimit = 10'000;  // the webhook dispatcher's
constexpr std::size_t kCatalogSize = 5;
// Failures described in full; the rest are only counted.
constexpr std::size_t kFailuresShown = 10;
// Time for connections still closing to finish before memory is read.
constexpr auto kSettlePause = 1s;

constexpr std::string_view kPreflight =
    "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type\r\n\r\n";

// ---------------------------------------------------------------------------
// Requests and what their replies must look like.

enum class Expect {
  Page,
  Status,
  Workflows,
  Recipes,
  History,
  RunOk,
  RunMissing,
  Webhook,
  Preflight,
  NotFound,
  Forbidden
};

struct Route {
  std::string_view name;
  Expect expect;
};

constexpr std::array<Route, 12> kRoutes = {{
    {"GET /", Expect::Page},
    {"GET /api/status", Expect::Status},
    {"GET /api/workflows", Expect::Workflows},
    {"GET /api/recipes", Expect::Recipes},
    {"GET /api/history", Expect::History},
    {"POST /api/run", Expect::RunOk},
    {"POST /api/run (no body)", Expect::RunOk},
    {"POST /api/run (unknown workflow)", Expect::RunMissing},
    {"POST /webhook/inbound", Expect::Webhook},
    {"OPTIONS", Expect::Preflight},
    {"GET unknown path", Expect::NotFound},
    {"GET from a foreign origin", Expect::Forbidden},
}};
constexpr const Route& kStatusRoute = kRoutes[1];
constexpr const Route& kRunRoute = kRoutes[5];
constexpr const Route& kWebhookRoute = kRoutes[8];
static_assert(kStatusRoute.expect == Expect::Status && kRunRoute.expect == Expect::RunOk &&
              kWebhookRoute.expect == Expect::Webhook);

std::string post(std::string_view path, std::string_view body) {
  return fmt::format(
      "POST {} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: {}\r\n\r\n{}",
      path, body.size(), body);
}

std::string get(std::string_view path, std::string_view extra_headers = {}) {
  return fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1\r\n{}\r\n", path, extra_headers);
}

std::string request_for(const Route& route, std::uint64_t serial) {
  switch (route.expect) {
    case Expect::Page:
      return get("/");
    case Expect::Status:
      return get("/api/status");
    case Expect::Workflows:
      return get("/api/workflows");
    case Expect::Recipes:
      return get("/api/recipes");
    case Expect::History:
      return get("/api/history");
    case Expect::RunOk:
      if (route.name.ends_with("(no body)"))
        return "POST /api/run HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      return post(
          "/api/run",
          fmt::format(
              R"({{"workflow_id":"recipe_kb1_corvane","payload":{{"amount":{},"customer":"Soak"}}}})",
              serial % 5000));
    case Expect::RunMissing:
      return post("/api/run", fmt::format(R"({{"workflow_id":"soak_missing_{}"}})", serial % 10));
    case Expect::Webhook:
      return post("/webhook/inbound", fmt::format(R"({{"event":"soak","n":{}}})", serial));
    case Expect::Preflight:
      return "OPTIONS /api/run HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\n\r\n";
    case Expect::NotFound:
      return get("/api/status/");
    case Expect::Forbidden:
      return get("/api/status", "Origin: http://evil.example\r\n");
  }
  return {};
}

// What is wrong with `reply` as the one reply to `expect`; empty when nothing.
class ReplyCheck {
 public:
  ReplyCheck(std::string_view reply, Expect expect) : reply_(reply), expect_(expect) {}

  std::string problem() {
    if (expect_ == Expect::Preflight) {
      return reply_ == kPreflight ? "" : "not the exact preflight reply";
    }
    if (auto framing = unframe(); !framing.empty()) return framing;
    return fits_route();
  }

 private:
  std::string unframe() {
    const std::size_t head_end = reply_.find("\r\n\r\n");
    if (head_end == std::string_view::npos) return "no complete header block";
    const std::string_view head = reply_.substr(0, head_end + 2);
    body_ = reply_.substr(head_end + 4);
    status_line_ = head.substr(0, head.find("\r\n"));
    constexpr std::string_view kKnown[] = {"HTTP/1.1 200 OK", "HTTP/1.1 403 Forbidden",
                                           "HTTP/1.1 404 Not Found",
                                           "HTTP/1.1 500 Internal Server Error"};
    if (std::find(std::begin(kKnown), std::end(kKnown), status_line_) == std::end(kKnown)) {
      return fmt::format("unknown status line '{}'", status_line_);
    }
    const bool html = expect_ == Expect::Page;
    const std::string expected_head = fmt::format(
        "{}\r\nContent-Type: {}\r\nContent-Length: {}\r\n"
        "Access-Control-Allow-Origin: *\r\nConnection: close\r\n",
        status_line_, html ? "text/html; charset=utf-8" : "application/json", body_.size());
    if (head != expected_head) return "headers differ from the framing, or Content-Length is wrong";
    return {};
  }

  std::string fits_route() {
    const auto status = [this](std::string_view line) { return status_line_ == line; };
    if (expect_ == Expect::Page) {
      return status("HTTP/1.1 200 OK") && body_.starts_with("<!") ? "" : "page not served";
    }
    const json body = json::parse(body_, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded()) return "body is not JSON";
    const bool ok = status("HTTP/1.1 200 OK");
    switch (expect_) {
      case Expect::Status:
        return ok && body.contains("telemetry") ? "" : "status without telemetry";
      case Expect::Workflows:
        return ok && body.is_array() && body.size() == kCatalogSize ? "" : "not the five workflows";
      case Expect::Recipes:
        return ok && body.is_array() && body.size() == kCatalogSize ? "" : "not the five recipes";
      case Expect::History:
        return ok && body.is_array() && body.size() <= kHistoryLimit ? ""
                                                                     : "history over its bound";
      case Expect::RunOk:
        return ok && body.is_object() && body.value("success", false) ? "" : "run did not succeed";
      case Expect::RunMissing:
        return status("HTTP/1.1 500 Internal Server Error") && body.contains("error")
                   ? ""
                   : "missing workflow not reported";
      case Expect::Webhook:
        return ok && body.is_object() && body.value("status", "") == "dispatched"
                   ? ""
                   : "webhook not dispatched";
      case Expect::NotFound:
        return status("HTTP/1.1 404 Not Found") && body_ == R"({"error":"Endpoint not found"})"
                   ? ""
                   : "not the 404 reply";
      case Expect::Forbidden:
        return status("HTTP/1.1 403 Forbidden") ? "" : "foreign origin not refused";
      case Expect::Page:
      case Expect::Preflight:
        break;
    }
    return {};
  }

  std::string_view reply_;
  Expect expect_;
  std::string_view status_line_;
  std::string_view body_;
};

// ---------------------------------------------------------------------------
// Client connections, every wait bounded by the server's read timeout and
// some slack.

struct Connection : tessaly::testing::LoopbackClient {
  explicit Connection(int port)
      : LoopbackClient(port, std::chrono::duration_cast<std::chrono::milliseconds>(kReplyTimeout)) {
  }
};

// Everything received until the server closes; nullopt if it has not closed
// in time.
std::optional<std::string> reply_of(Connection& connection) {
  std::string received = connection.read_to_close();
  if (!connection.closed()) return std::nullopt;
  return received;
}

// ---------------------------------------------------------------------------
// The mix of clients and the tally of what happened.

enum class Kind { Route, Slow, Oversize, Silent, Abandon, Garbage };

// Out of every 1000 clients.
struct Mix {
  Kind kind;
  int per_mille;
};
constexpr std::array<Mix, 6> kMix = {{
    {Kind::Route, 936},
    {Kind::Slow, 10},
    {Kind::Oversize, 2},
    {Kind::Silent, 17},
    {Kind::Abandon, 20},
    {Kind::Garbage, 15},
}};

Kind kind_of(std::uint64_t serial) {
  int slot = static_cast<int>(serial % 1000);
  for (const Mix& mix : kMix) {
    if (slot < mix.per_mille) return mix.kind;
    slot -= mix.per_mille;
  }
  return Kind::Route;
}

struct Tally {
  std::atomic<std::uint64_t> complete_requests{0};
  std::atomic<std::uint64_t> replies{0};
  std::atomic<std::uint64_t> slow{0};
  std::atomic<std::uint64_t> oversize{0};
  std::atomic<std::uint64_t> silent{0};
  std::atomic<std::uint64_t> abandoned{0};
  std::atomic<std::uint64_t> garbage{0};
  std::atomic<std::uint64_t> garbage_replies{0};
  std::atomic<std::uint64_t> errors{0};

  std::mutex failures_mutex;
  std::vector<std::string> failures;  // guarded by failures_mutex

  void fail(std::string what) {
    if (++errors <= kFailuresShown) {
      std::lock_guard lock(failures_mutex);
      failures.push_back(std::move(what));
    }
  }
};

class Soak {
 public:
  Soak(int port, std::uint64_t seed, Tally& tally) : port_(port), seed_(seed), tally_(tally) {}

  // Runs clients numbered [first, first + count) on `threads` threads.
  void run(std::uint64_t first, std::uint64_t count, unsigned threads) {
    on_threads(first, count, threads,
               [this](std::uint64_t serial, std::mt19937_64& random) { client(serial, random); });
  }

  // Fills the server's bounded stores (the webhook event log, the history),
  // so that what they hold at their bound counts as warm.
  void fill_bounded_stores(unsigned threads) {
    on_threads(0, kEventLogLimit + kHistoryLimit, threads,
               [&](std::uint64_t serial, std::mt19937_64&) {
                 const Route& route = serial < kEventLogLimit ? kWebhookRoute : kRunRoute;
                 exchange(route, request_for(route, serial), false, "warm-up request");
               });
  }

  // A complete request whose reply is checked.
  // An over-long request's sender half-closes when done: the server reads
  // and drops what its buffer could not take until the sender is finished.
  void exchange(const Route& route, const std::string& request, bool slowly, std::string_view label,
                bool half_close = false) {
    ++tally_.complete_requests;
    Connection connection(port_);
    if (!connection.connected()) return tally_.fail(fmt::format("{}: cannot connect", label));
    bool sent = true;
    if (slowly) {
      for (std::size_t i = 0; i < request.size() && sent; ++i) {
        sent = connection.send_all(std::string_view(request).substr(i, 1));
        std::this_thread::sleep_for(kSlowBytePause);
      }
    } else {
      sent = connection.send_all(request);
    }
    if (half_close) connection.shutdown_sending();
    const auto reply = reply_of(connection);
    if (!reply) return tally_.fail(fmt::format("{}: no reply in time (sent: {})", label, sent));
    if (reply->empty()) return tally_.fail(fmt::format("{}: closed without a reply", label));
    ++tally_.replies;
    if (const std::string problem = ReplyCheck(*reply, route.expect).problem(); !problem.empty()) {
      tally_.fail(
          fmt::format("{} ({}): {}: {}", label, route.name, problem, reply->substr(0, 300)));
    }
  }

 private:
  void client(std::uint64_t serial, std::mt19937_64& random) {
    const Route& route = kRoutes[(serial / 7) % kRoutes.size()];
    switch (kind_of(serial)) {
      case Kind::Route:
        return exchange(route, request_for(route, serial), false, "request");
      case Kind::Slow:
        ++tally_.slow;
        return exchange(route, request_for(route, serial), true, "byte-by-byte request");
      case Kind::Oversize: {
        ++tally_.oversize;
        const std::string request = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " +
                                    std::string(kOversizeRequestBytes, 'p') + "\r\n\r\n";
        return exchange(kStatusRoute, request, false, "over-long request", true);
      }
      case Kind::Silent: {
        ++tally_.silent;
        Connection connection(port_);  // connects, sends nothing, closes
        return;
      }
      case Kind::Abandon: {
        ++tally_.abandoned;
        Connection connection(port_);
        const std::string request = request_for(route, serial);
        std::uniform_int_distribution<std::size_t> cut(1, request.size() - 5);
        // Cut before the blank line, so that the request is never whole.
        connection.send_all(
            std::string_view(request).substr(0, std::min(cut(random), request.find("\r\n\r\n"))));
        if (serial % 2 == 0) connection.close_with_reset();
        return;
      }
      case Kind::Garbage:
        return garbage(random);
    }
  }

  // Random bytes: either no reply, or one well-formed reply.
  void garbage(std::mt19937_64& random) {
    ++tally_.garbage;
    std::uniform_int_distribution<std::size_t> length(1, kMaxGarbageBytes);
    std::string bytes(length(random), '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    Connection connection(port_);
    if (!connection.connected()) return tally_.fail("garbage: cannot connect");
    connection.send_all(bytes);
    connection.shutdown_sending();
    const auto reply = reply_of(connection);
    if (!reply) return tally_.fail("garbage: the server kept the connection open");
    if (reply->empty()) return;
    ++tally_.garbage_replies;
    // Random request lines get 404 (or 403 when a header says so).
    const bool refused = reply->starts_with("HTTP/1.1 403");
    const Route route{"garbage", refused ? Expect::Forbidden : Expect::NotFound};
    if (const std::string problem = ReplyCheck(*reply, route.expect).problem(); !problem.empty()) {
      tally_.fail(fmt::format("garbage: {}: {}", problem, reply->substr(0, 300)));
    }
  }

  template <typename Client>
  void on_threads(std::uint64_t first, std::uint64_t count, unsigned threads, Client client) {
    std::atomic<std::uint64_t> next{first};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        std::mt19937_64 random(seed_ * 7919 + first + t);
        for (std::uint64_t serial = next++; serial < first + count; serial = next++) {
          client(serial, random);
        }
      });
    }
    for (auto& worker : workers) worker.join();
  }

  int port_;
  std::uint64_t seed_;
  Tally& tally_;
};

// Clients that connect, send nothing and wait: the server must close them,
// unanswered, within its read timeout.
void hold_silent_connections(int port, std::size_t count, Tally& tally) {
  std::vector<std::unique_ptr<Connection>> connections;
  for (std::size_t i = 0; i < count; ++i) connections.push_back(std::make_unique<Connection>(port));
  for (auto& connection : connections) {
    if (!connection->connected()) {
      tally.fail("silent client: cannot connect");
      continue;
    }
    const auto reply = reply_of(*connection);
    if (!reply)
      tally.fail("silent client: not closed by the server within its read timeout");
    else if (!reply->empty())
      tally.fail("silent client: got a reply to nothing");
  }
}

// ---------------------------------------------------------------------------
// The server process.

std::optional<std::string> fetch(int port, const std::string& request) {
  Connection connection(port);
  if (!connection.connected() || !connection.send_all(request)) return std::nullopt;
  return reply_of(connection);
}

struct Options {
  std::string program = tessaly::testing::program_path();
  std::uint64_t requests = 300'000;
  std::uint64_t warmup = 20'000;
  unsigned clients = 32;
  std::size_t silent_holders = 16;
  std::uint64_t seed = 1;
  double memory_margin_percent = 10;
  long memory_slack_kib = 2048;
  bool ignore_memory = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Soak test of the tessaly-flow Web HUD"};
  app.add_option("--program", options.program, "tessaly-flow binary")->capture_default_str();
  app.add_option("--requests", options.requests, "clients after the warm-up")
      ->capture_default_str();
  app.add_option("--warmup", options.warmup, "clients before the first memory reading")
      ->capture_default_str();
  app.add_option("--clients", options.clients, "concurrent clients")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--silent-holders", options.silent_holders,
                 "clients that send nothing and wait for the server to close")
      ->capture_default_str();
  app.add_option("--seed", options.seed, "random seed")->capture_default_str();
  app.add_option("--memory-margin", options.memory_margin_percent,
                 "allowed growth of resident memory after the soak, percent")
      ->capture_default_str();
  app.add_option("--memory-slack", options.memory_slack_kib,
                 "allowed growth in KiB when that is more than the percentage")
      ->capture_default_str();
  app.add_flag("--ignore-memory", options.ignore_memory,
               "report memory but do not judge it (for sanitizer builds)");
  CLI11_PARSE(app, argc, argv);
  std::signal(SIGPIPE, SIG_IGN);
  setenv("TESSALY_PROGRAM", options.program.c_str(), 1);

  const int port = tessaly::testing::free_port();
  tessaly::testing::RunningProgram server({"ui", "-p", std::to_string(port)});
  if (!tessaly::testing::hud_started_on(server, port)) {
    fmt::print(stderr, "hud_soak: the server did not start on port {}\n", port);
    return 1;
  }

  Tally tally;
  Soak soak(port, options.seed, tally);
  const auto started = Clock::now();
  // The fill serves only the memory reading; it is slow under a sanitizer.
  if (!options.ignore_memory) soak.fill_bounded_stores(options.clients);
  // The warm-up meets silent clients too, so that the reading after it
  // already counts what connections held open for the whole read timeout
  // cost; growth after that would be growth per request.
  std::thread warmup_silent([&] { hold_silent_connections(port, options.silent_holders, tally); });
  soak.run(0, options.warmup, options.clients);
  warmup_silent.join();
  std::this_thread::sleep_for(kSettlePause);
  const long rss_warm = process_memory_kib(server.pid(), "VmRSS:");

  const auto soak_started = Clock::now();
  std::thread silent([&] { hold_silent_connections(port, options.silent_holders, tally); });
  // Read halfway too: growth that goes on through the second half would
  // be growth per request.
  const std::uint64_t half = options.requests / 2;
  soak.run(options.warmup, half, options.clients);
  const long rss_half = process_memory_kib(server.pid(), "VmRSS:");
  soak.run(options.warmup + half, options.requests - half, options.clients);
  const double soak_seconds = std::chrono::duration<double>(Clock::now() - soak_started).count();
  silent.join();
  std::this_thread::sleep_for(kSettlePause);
  const long rss_after = process_memory_kib(server.pid(), "VmRSS:");
  const long rss_peak = process_memory_kib(server.pid(), "VmHWM:");

  // The server still answers, and the history is full but bounded.
  bool healthy = true;
  const auto status = fetch(port, get("/api/status"));
  if (!status || ReplyCheck(*status, Expect::Status).problem() != "") {
    healthy = false;
    fmt::print("FAIL: the server no longer answers GET /api/status\n");
  }
  std::size_t history_size = 0;
  if (const auto history = fetch(port, get("/api/history"))) {
    const auto body = history->find("\r\n\r\n");
    const json entries =
        json::parse(history->substr(body == std::string::npos ? 0 : body + 4), nullptr, false);
    if (entries.is_array()) history_size = entries.size();
  }
  if (history_size != kHistoryLimit) {
    healthy = false;
    fmt::print("FAIL: GET /api/history holds {} entries, not {}\n", history_size, kHistoryLimit);
  }

  const long allowed_kib = std::max(
      options.memory_slack_kib,
      static_cast<long>(static_cast<double>(rss_warm) * options.memory_margin_percent / 100));
  const bool memory_flat = options.ignore_memory || rss_after - rss_warm <= allowed_kib;
  const double total_seconds = std::chrono::duration<double>(Clock::now() - started).count();

  fmt::print(
      "HUD soak: {} clients ({} warm-up), {} at a time, {:.1f} s ({:.0f} clients/s after "
      "warm-up)\n",
      options.warmup + options.requests, options.warmup, options.clients, total_seconds,
      static_cast<double>(options.requests) / soak_seconds);
  fmt::print("  complete requests {}, replies {} (byte-by-byte {}, over-long {})\n",
             tally.complete_requests.load(), tally.replies.load(), tally.slow.load(),
             tally.oversize.load());
  fmt::print(
      "  misbehaving: silent {} (+{} held until closed), abandoned mid-request {}, "
      "garbage {} ({} answered)\n",
      tally.silent.load(), 2 * options.silent_holders, tally.abandoned.load(), tally.garbage.load(),
      tally.garbage_replies.load());
  fmt::print("  errors {}\n", tally.errors.load());
  for (const std::string& failure : tally.failures) fmt::print("    {}\n", failure);
  fmt::print(
      "  server resident memory: {} KiB after warm-up, {} KiB halfway, {} KiB after the soak "
      "({:+} KiB, allowed {}), peak {} KiB\n",
      rss_warm, rss_half, rss_after, rss_after - rss_warm, allowed_kib, rss_peak);
  fmt::print("  history entries {}\n", history_size);

  const bool passed = tally.errors == 0 && healthy && memory_flat;
  fmt::print("{}\n", passed ? "PASS" : "FAIL");
  return passed ? 0 : 1;
}
