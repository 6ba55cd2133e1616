// The Web HUD from outside: `tessaly-flow ui` on a free loopback port, spoken
// to over raw sockets so that every byte of every reply is seen.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "support/loopback_client.h"
#include "support/program_runner.h"

namespace tessaly::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using nlohmann::ordered_json;

// The server gives a silent peer 10 s from accept; allow some slack.
constexpr auto kIdleCloseTimeout = 15s;
constexpr std::string_view kStartLine = "[+] Tessaly Corvane Studio Web HUD active at:";

// One client connection over a plain socket, every wait bounded.
using Client = LoopbackClient;

struct Reply {
  std::string head;  // status line and headers, up to and including "\r\n\r\n"
  std::string body;

  bool operator==(const Reply&) const = default;
};

Reply split_reply(const std::string& bytes) {
  const auto end = bytes.find("\r\n\r\n");
  if (end == std::string::npos) return {bytes, {}};
  return {bytes.substr(0, end + 4), bytes.substr(end + 4)};
}

std::string expected_head(std::string_view status_line, std::string_view content_type,
                          std::size_t length) {
  return std::string(status_line) + "\r\nContent-Type: " + std::string(content_type) +
         "\r\nContent-Length: " + std::to_string(length) +
         "\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n";
}

bool keys_sorted(const ordered_json& value) {
  if (value.is_array()) {
    for (const auto& element : value) {
      if (!keys_sorted(element)) return false;
    }
  }
  if (!value.is_object()) return true;
  const char* previous = nullptr;
  for (const auto& [key, member] : value.items()) {
    if (previous != nullptr && key <= previous) return false;
    if (!keys_sorted(member)) return false;
    previous = key.c_str();
  }
  return true;
}

std::string post(std::string_view path, std::string_view body, std::string_view headers = {}) {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(headers) +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + std::string(body);
}

// One `tessaly-flow ui` for the whole suite.
class HudTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    port_ = free_port();
    server_ = std::make_unique<RunningProgram>(
        std::vector<std::string>{"ui", "-p", std::to_string(port_)});
    const std::string shown =
        server_->read_stdout_until("Press Ctrl+C to stop the Web HUD server.");
    ASSERT_NE(shown.find("http://127.0.0.1:" + std::to_string(port_)), std::string::npos) << shown;
  }
  static void TearDownTestSuite() { server_.reset(); }

  // Sends `request` on a new connection and returns everything sent back.
  static std::string exchange(std::string_view request) {
    Client client(port_);
    EXPECT_TRUE(client.connected());
    client.send_all(request);
    const std::string reply = client.read_to_close();
    EXPECT_TRUE(client.closed()) << "connection left open after: " << reply;
    return reply;
  }

  static int port_;
  static std::unique_ptr<RunningProgram> server_;
};

int HudTest::port_ = 0;
std::unique_ptr<RunningProgram> HudTest::server_;

TEST_F(HudTest, AnswersEveryRouteWithExactHeadersAndLength) {
  struct Case {
    std::string request;
    const char* status_line;
    const char* content_type;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", "HTTP/1.1 200 OK", "text/html; charset=utf-8"},
      {"GET /api/status HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "application/json"},
      {"GET /api/workflows HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "application/json"},
      {"GET /api/recipes HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "application/json"},
      {"GET /api/history HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "application/json"},
      {post("/api/run", ""), "HTTP/1.1 200 OK", "application/json"},
      {post("/api/run", R"({"workflow_id":"missing_flow"})"), "HTTP/1.1 500 Internal Server Error",
       "application/json"},
      {post("/webhook/inbound", R"({"order":7})"), "HTTP/1.1 200 OK", "application/json"},
      {"GET /api/status?x=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "application/json"},
      {"PUT /api/run HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "application/json"},
      {"get / HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "application/json"},
      {"GET /api/status HTTP/1.1\r\nHost: evil.example\r\n\r\n", "HTTP/1.1 403 Forbidden",
       "application/json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.substr(0, c.request.find('\r')));
    const Reply reply = split_reply(exchange(c.request));
    EXPECT_EQ(reply.head, expected_head(c.status_line, c.content_type, reply.body.size()));
    if (std::string_view(c.content_type) == "application/json") {
      const auto body = ordered_json::parse(reply.body);
      EXPECT_TRUE(keys_sorted(body)) << reply.body;
      EXPECT_EQ(body.dump(), reply.body) << "not compact";
    }
  }
}

TEST_F(HudTest, WritesTheDocumentedBodies) {
  EXPECT_EQ(split_reply(exchange("HEAD / HTTP/1.1\r\n\r\n")).body,
            R"({"error":"Endpoint not found"})");
  EXPECT_EQ(split_reply(exchange(post("/api/run", R"({"workflow_id":"missing_flow"})"))).body,
            R"({"error":"Workflow 'missing_flow' not found"})");
  EXPECT_EQ(
      split_reply(exchange("OPTIONS /api/run HTTP/1.1\r\nOrigin: http://evil.example\r\n\r\n")),
      (Reply{expected_head("HTTP/1.1 403 Forbidden", "application/json", 21),
             R"({"error":"Forbidden"})"}));

  const json status = json::parse(split_reply(exchange("GET /api/status HTTP/1.1\r\n\r\n")).body);
  EXPECT_EQ(status["telemetry"]["system_state"], "ACTIVE_TESSALY_NODE");
  const json receipt = json::parse(split_reply(exchange(post("/webhooks/x?y=1", ""))).body);
  EXPECT_EQ(receipt["path"], "/webhooks/x?y=1");
  EXPECT_EQ(receipt["status"], "dispatched");
}

TEST_F(HudTest, AnswersOptionsWithTheExactPreflightBytes) {
  const std::string preflight =
      "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n"
      "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
      "Access-Control-Allow-Headers: Content-Type\r\n\r\n";
  ASSERT_EQ(preflight.size(), 153u);
  for (const char* request :
       {"OPTIONS /api/run HTTP/1.1\r\nOrigin: http://localhost:3000\r\n\r\n",
        "OPTIONS /no/such/route HTTP/1.1\r\n\r\n", "OPTIONS * HTTP/1.1\r\n\r\n"}) {
    EXPECT_EQ(exchange(request), preflight) << request;
  }
}

TEST_F(HudTest, MatchesPostPathsByPrefixRunBeforeWebhook) {
  struct Case {
    const char* path;
    const char* member;  // present in a run result or in a webhook receipt
  };
  const Case cases[] = {{"/api/runner", "execution_id"},
                        {"/api/run/webhook", "execution_id"},
                        {"/webhooks/x", "event_id"},
                        {"/webhook", "event_id"}};
  for (const Case& c : cases) {
    const json body = json::parse(split_reply(exchange(post(c.path, "{}"))).body);
    EXPECT_TRUE(body.contains(c.member)) << c.path << ": " << body;
  }
}

// Content-Length counts bytes as sent; bytes that are not UTF-8 are replaced
// after the body is cut, so the document stays whole and runs as asked.
TEST_F(HudTest, CutsTheBodyByBytesBeforeReplacingThoseThatAreNotUtf8) {
  const std::string document =
      "{\"workflow_id\":\"recipe_kb2_ecom\",\"payload\":\"a\xFF"
      "b\"}";
  const json run = json::parse(split_reply(exchange(post("/api/run", document))).body);
  EXPECT_EQ(run["workflow_id"], "recipe_kb2_ecom") << run;
  EXPECT_EQ(run["steps"][0]["input_data"],
            "a\xEF\xBF\xBD"
            "b")
      << run;

  // A byte after the document is trailing text: no document, so the defaults run.
  const json trailing =
      json::parse(split_reply(exchange(post("/api/run", R"({"workflow_id":"recipe_kb2_ecom"})"
                                                        "\xFF")))
                      .body);
  EXPECT_EQ(trailing["workflow_id"], "recipe_kb1_corvane") << trailing;
}

TEST_F(HudTest, SplitsTheRequestLineOnAnyRunOfWhiteSpace) {
  for (const char* request :
       {"GET\t/api/status\tHTTP/1.1\r\n\r\n", "GET    /api/status   HTTP/1.1\r\n\r\n",
        "  GET /api/status\r\n\r\n"}) {
    const Reply reply = split_reply(exchange(request));
    EXPECT_EQ(reply.head.substr(0, 17), "HTTP/1.1 200 OK\r\n") << request;
  }
}

TEST_F(HudTest, ClosesWithoutReplyWhenTheRequestLineHasFewerThanTwoTokens) {
  for (const char* request :
       {"GET\r\n\r\n", "\r\n\r\n", "GET\r\n/api/status HTTP/1.1\r\n\r\n", " \t \r\n\r\n"}) {
    EXPECT_EQ(exchange(request), "") << request;
  }
  {
    Client silent(port_);  // connects and leaves without a word
  }
  // The listener carries on.
  EXPECT_EQ(split_reply(exchange("GET /api/status HTTP/1.1\r\n\r\n")).head.substr(0, 15),
            "HTTP/1.1 200 OK");
}

TEST_F(HudTest, AnswersARequestLargerThanTheBuffer) {
  // The first 65,536 bytes are the request; the cut body is no JSON, so the defaults run.
  const std::string padding(100 * 1024, ' ');
  const std::string body = R"({"workflow_id":"recipe_ka2_pellam")" + padding + "}";
  const Reply run = split_reply(exchange(post("/api/run", body)));
  EXPECT_EQ(json::parse(run.body)["workflow_id"], "recipe_kb1_corvane");

  const std::string big_header = "GET /api/status HTTP/1.1\r\nX-Filler: " + padding + "\r\n\r\n";
  EXPECT_EQ(split_reply(exchange(big_header)).head.substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_F(HudTest, DeliversTheReplyWhileAClientIsStillSendingAHugeBody) {
  // Closing with unread bytes would reset the connection under the reply.
  const std::string request = post("/api/run", std::string(8 * 1024 * 1024, ' '));
  for (int attempt = 0; attempt < 3; ++attempt) {
    Client client(port_);
    std::thread sender([&] { client.send_all(request); });
    const std::string reply = client.read_to_close();
    sender.join();
    EXPECT_FALSE(client.reset()) << "attempt " << attempt;
    EXPECT_EQ(reply.substr(0, 15), "HTTP/1.1 200 OK") << "attempt " << attempt;
  }
}

TEST_F(HudTest, WaitsForABodyThatArrivesInALaterSegment) {
  const std::string body = R"({"workflow_id":"recipe_ka2_pellam","payload":{"amount":3500}})";
  const std::string request = post("/api/run", body);
  const std::size_t split = request.find("\r\n\r\n") + 4;
  // Headers alone, headers without their blank line, and a body in two pieces.
  for (std::size_t cut : {split, split - 2, split + 10}) {
    Client client(port_);
    client.send_all(request.substr(0, cut));
    std::this_thread::sleep_for(200ms);
    client.send_all(request.substr(cut));
    const json result = json::parse(split_reply(client.read_to_close()).body);
    EXPECT_EQ(result["workflow_id"], "recipe_ka2_pellam") << "cut at " << cut;
    EXPECT_EQ(result["steps"][0]["input_data"], json({{"amount", 3500}})) << "cut at " << cut;
  }
}

TEST_F(HudTest, AnswersExpectContinueBeforeTheBody) {
  const std::string body = R"({"workflow_id":"recipe_kc1_skarn"})";
  const std::string request = post("/api/run", body, "Expect: 100-continue\r\n");
  Client client(port_);
  client.send_all(request.substr(0, request.size() - body.size()));
  EXPECT_EQ(client.read_until("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  client.send_all(body);
  const std::string all = client.read_to_close();
  const Reply reply = split_reply(all.substr(all.find("\r\n\r\n") + 4));
  EXPECT_EQ(reply.head.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(json::parse(reply.body)["workflow_id"], "recipe_kc1_skarn");
}

TEST_F(HudTest, TakesWhatArrivedWhenThePeerHalfCloses) {
  Client client(port_);
  client.send_all(
      "POST /api/run HTTP/1.1\r\nContent-Length: "
      "500\r\n\r\n{\"workflow_id\":\"recipe_kc1_skarn\"}");
  client.shutdown_sending();
  EXPECT_EQ(json::parse(split_reply(client.read_to_close()).body)["workflow_id"],
            "recipe_kc1_skarn");
}

TEST_F(HudTest, AnswersOnlyTheFirstRequestOnAConnection) {
  const std::string two = "GET /api/history HTTP/1.1\r\n\r\nGET /api/status HTTP/1.1\r\n\r\n";
  const std::string reply = exchange(two);
  EXPECT_EQ(reply.find("HTTP/1.1", 1), std::string::npos) << reply;
}

TEST_F(HudTest, ServesOtherConnectionsWhileOneStalls) {
  Client stalled(port_);
  stalled.send_all("POST /api/run HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");
  std::vector<std::thread> clients;
  std::vector<std::string> replies(16);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    clients.emplace_back(
        [&replies, i] { replies[i] = exchange("GET /api/status HTTP/1.1\r\n\r\n"); });
  }
  for (auto& client : clients) client.join();
  for (const std::string& reply : replies) EXPECT_EQ(reply.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_FALSE(stalled.closed());
}

// Twice as many requests at once as the listener's queue holds (128): the
// connection tasks take queued connections too, and none may be lost or
// answered twice on the way.
TEST_F(HudTest, AnswersEveryRequestOfABurstLargerThanTheListenQueue) {
  std::vector<std::unique_ptr<Client>> burst;
  for (int i = 0; i < 256; ++i) burst.push_back(std::make_unique<Client>(port_));
  for (std::size_t i = 0; i < burst.size(); ++i) {
    const std::string request = i % 2 == 0 ? "GET /api/status HTTP/1.1\r\n\r\n"
                                           : post("/api/run", R"({"workflow_id":"nope"})");
    EXPECT_TRUE(burst[i]->send_all(request)) << i;
  }
  for (std::size_t i = 0; i < burst.size(); ++i) {
    const std::string reply = burst[i]->read_to_close(kIdleCloseTimeout);
    EXPECT_TRUE(burst[i]->closed()) << i;
    EXPECT_EQ(reply.find("HTTP/1.1", 1), std::string::npos) << i << ": " << reply;
    EXPECT_EQ(reply.substr(0, 9), "HTTP/1.1 ") << i << ": " << reply;
  }
}

TEST_F(HudTest, GivesUpOnSilentPeersAfterTenSecondsAndAnswersPartialOnes) {
  Client silent(port_);
  Client partial(port_);
  partial.send_all("GET /api/status HTTP/1.1\r\nHost: localhost");  // never finished
  const auto started = Clock::now();
  const std::string partial_reply = partial.read_to_close(kIdleCloseTimeout);
  const std::string silent_reply = silent.read_to_close(kIdleCloseTimeout);
  const auto waited = Clock::now() - started;
  EXPECT_EQ(partial_reply.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_TRUE(silent.closed());
  EXPECT_EQ(silent_reply, "");
  EXPECT_GE(waited, 9s);
}

TEST(HudDaemon, ServesTheHudAfterItsOwnLines) {
  const int port = free_port();
  RunningProgram daemon({"daemon", "-p", std::to_string(port)});
  const std::string shown = daemon.read_stdout_until("Press Ctrl+C to stop the Web HUD server.");
  const auto daemon_line = shown.find("Press Ctrl+C to stop daemon.");
  const auto start_line = shown.find(kStartLine);
  ASSERT_NE(start_line, std::string::npos) << shown;
  EXPECT_LT(daemon_line, start_line) << shown;

  Client client(port);
  ASSERT_TRUE(client.connected());
  client.send_all("GET /api/status HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(client.read_to_close().substr(0, 15), "HTTP/1.1 200 OK");
}

TEST(HudDescriptors, RunningOutOfDescriptorsOnlyPausesAccepting) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Sanitizer runtimes open files of their own while checking, and fail when
  // the process has none left.
  GTEST_SKIP() << "not meaningful under a sanitizer";
#endif
  // The child inherits a small descriptor limit; the test keeps its own.
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
  rlimit small = own;
  small.rlim_cur = 32;
  const int port = free_port();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0);
  RunningProgram ui({"ui", "-p", std::to_string(port)});
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
  ASSERT_NE(ui.read_stdout_until("stop the Web HUD server.").find(kStartLine), std::string::npos);

  {
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 64; ++i) idle.push_back(std::make_unique<Client>(port));
    std::this_thread::sleep_for(300ms);  // the server meets its limit meanwhile
  }
  Client client(port);
  client.send_all("GET /api/status HTTP/1.1\r\n\r\n");
  EXPECT_EQ(client.read_to_close().substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(waitpid(ui.pid(), nullptr, WNOHANG), 0) << "the server stopped";
}

TEST(HudPort, AlreadyInUseEndsWithTheSystemsErrorAndNoStartLines) {
  const int held = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(held, 1), 0);
  ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);

  const auto result = run_program({"ui", "-p", std::to_string(ntohs(address.sin_port))});
  close(held);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("Error: ", 0), 0u) << result.err;
  // The diagnostic names the kind of error too, whatever category the socket layer used.
  EXPECT_NE(result.err.find("AddrInUse"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(std::generic_category().message(EADDRINUSE)), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find(kStartLine), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Press Ctrl+C to stop the Web HUD server."), std::string::npos);
}

// The listener may bind past closed connections of an earlier server, never
// beside a live one (on Windows, SO_REUSEADDR would let the second one take
// the port).
TEST(HudPort, ASecondProgramCannotTakeThePortOfARunningHud) {
  const int port = free_port();
  RunningProgram first({"ui", "-p", std::to_string(port)});
  ASSERT_NE(first.read_stdout_until("stop the Web HUD server.").find(kStartLine),
            std::string::npos);

  const auto second = run_program({"ui", "-p", std::to_string(port)});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("(kind: AddrInUse, os error "), std::string::npos) << second.err;
  EXPECT_EQ(second.out.find(kStartLine), std::string::npos) << second.out;

  Client client(port);
  ASSERT_TRUE(client.connected());
  client.send_all("GET /api/status HTTP/1.1\r\n\r\n");
  EXPECT_EQ(client.read_to_close().substr(0, 15), "HTTP/1.1 200 OK");
}

// The server closes its connections first, so they wait out TIME_WAIT on
// its port after it has gone; a new server binds that port at once.
TEST(HudPort, RestartsAtOnceOnThePortOfAServerThatHasServedAndGone) {
  const int port = free_port();
  for (int life = 0; life < 2; ++life) {
    SCOPED_TRACE(life);
    RunningProgram ui({"ui", "-p", std::to_string(port)});
    ASSERT_NE(ui.read_stdout_until("stop the Web HUD server.").find(kStartLine), std::string::npos)
        << ui.wait().err;
    for (int request = 0; request < 20; ++request) {
      Client client(port);
      client.send_all("GET /api/status HTTP/1.1\r\n\r\n");
      ASSERT_EQ(client.read_to_close().substr(0, 15), "HTTP/1.1 200 OK");
    }
  }  // each server is killed here, as Ctrl+C would
}

// Port 0: the system picks a port, and the start lines name that one.
TEST(HudPort, ShowsThePortTheSystemChoseForPortZero) {
  RunningProgram ui({"ui", "-p", "0"});
  const std::string shown = ui.read_stdout_until("stop the Web HUD server.");
  const std::string prefix = "http://127.0.0.1:";
  const auto at = shown.find(prefix);
  ASSERT_NE(at, std::string::npos) << shown;
  const int port = std::atoi(shown.c_str() + at + prefix.size());
  ASSERT_GT(port, 0) << shown;
  Client client(port);
  ASSERT_TRUE(client.connected());
  client.send_all("GET /api/status HTTP/1.1\r\n\r\n");
  EXPECT_EQ(client.read_to_close().substr(0, 15), "HTTP/1.1 200 OK");
}

TEST(HudPort, PrintsTheThreeStartLinesWithTheirColoursWhateverTheColourSetting) {
  const int port = free_port();
  const std::string address = "http://127.0.0.1:" + std::to_string(port);
  const std::string expected =
      "\x1b[1;32m[+] Tessaly Corvane Studio Web HUD active at:\x1b[0m \x1b[1;36m" + address +
      "\x1b[0m\n"
      "\x1b[1;30m    Visual DAG Canvas: Tamblin, Rvenn, Ostrel, Pellam & Skarn Slayers "
      "Live.\x1b[0m\n"
      "\x1b[1;30m    Press Ctrl+C to stop the Web HUD server.\x1b[0m\n";
  RunningProgram ui({"ui", "-p", std::to_string(port)}, {{"NO_COLOR", "1"}});
  const std::string shown = ui.read_stdout_until("server.\x1b[0m\n");
  ASSERT_GE(shown.size(), expected.size()) << shown;
  EXPECT_EQ(shown.substr(shown.size() - expected.size()), expected);
}

}  // namespace
}  // namespace tessaly::testing
