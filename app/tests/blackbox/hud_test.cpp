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

#include <fmt/format.h>

#include "support/loopback_client.h"
#include "support/program_runner.h"

namespace tessaly::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using nlohmann::ordered_json;

// The request buffer of the server.
constexpr std::size_t kRequestBufferSizeForTests = 65'536;
// The server gives a silent peer 10 s from accept; allow some slack.
constexpr auto kIdleCloseTimeout = 15s;
// The text stops before the colour reset and the address, so a plain search finds it in output
// that carries escape sequences.
constexpr std::string_view kStartLine = "[+] Tessaly Corvane Studio Web HUD active at:";

// One client connection over a plain socket, every wait bounded.
using Client = LoopbackClient;

// A reply without a blank line is kept whole in head with an empty body, so a test that parses the
// body then fails instead of passing on half a reply.
struct Reply {
  std::string head;  // status line and headers, up to and including "\r\n\r\n"
  std::string body;

  // Comparing both parts lets one EXPECT_EQ check the headers and the body of a reply together.
  bool operator==(const Reply&) const = default;
};

// Cuts after the first blank line and loses no byte: for "A\r\n\r\nB" the mark is found at 1, head
// takes 5 bytes and body is "B". An interim reply in front would be taken for the head, so the
// caller has to strip it first.
Reply split_reply(const std::string& bytes) {
  const auto end = bytes.find("\r\n\r\n");
  if (end == std::string::npos) return {bytes, {}};
  return {bytes.substr(0, end + 4), bytes.substr(end + 4)};
}

// Fixes the order and spelling of the headers as well as their values. Callers pass the length of
// the body they expect or received, so a wrong Content-Length shows up as a different head.
std::string expected_head(std::string_view status_line, std::string_view content_type,
                          std::size_t length) {
  return std::string(status_line) + "\r\nContent-Type: " + std::string(content_type) +
         "\r\nContent-Length: " + std::to_string(length) +
         "\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n";
}

// Takes ordered_json because it keeps the members in the order of the text; plain json sorts them
// while parsing and would hide a wrong order. Scalars count as sorted, and arrays and objects are
// checked down to the last level.
bool keys_sorted(const ordered_json& value) {
  if (value.is_array()) {
    for (const auto& element : value) {
      if (!keys_sorted(element)) return false;
    }
  }
  if (!value.is_object()) return true;
  const char* previous = nullptr;
  for (const auto& [key, member] : value.items()) {
    // Strictly rising: an equal neighbour fails as well as a smaller one. The null pointer stands
    // for "no key yet", so the first member has nothing to be compared with.
    if (previous != nullptr && key <= previous) return false;
    if (!keys_sorted(member)) return false;
    previous = key.c_str();
  }
  return true;
}

// Extra headers are pasted in as they are, so each must bring its own "\r\n". Content-Length is
// the byte count of body; an empty body still sends "Content-Length: 0".
std::string post(std::string_view path, std::string_view body, std::string_view headers = {}) {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(headers) +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + std::string(body);
}

// A run request of exactly `size` bytes, its body all spaces.
std::string post_of_size(std::size_t size) {
  std::string request = post("/api/run", "");
  for (std::size_t body = size - request.size(); request.size() != size; --body) {
    request = post("/api/run", std::string(body, ' '));
  }
  return request;
}

// One `tessaly-flow ui` for the whole suite.
class HudTest : public ::testing::Test {
 protected:
  // Reading up to the last start line does two jobs: no test connects before the server has
  // announced itself, and the text read so far holds the address line that is checked next.
  static void SetUpTestSuite() {
    port_ = free_port();
    server_ = std::make_unique<RunningProgram>(
        std::vector<std::string>{"ui", "-p", std::to_string(port_)});
    const std::string shown =
        server_->read_stdout_until("Press Ctrl+C to stop the Web HUD server.");
    ASSERT_NE(shown.find("http://127.0.0.1:" + std::to_string(port_)), std::string::npos) << shown;
  }
  // Ends the shared server once the last test of the suite has run.
  static void TearDownTestSuite() { server_.reset(); }

  // Sends `request` on a new connection and returns everything sent back.
  static std::string exchange(std::string_view request) {
    Client client(port_);
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function without a
    // value and this one has to return a string.
    EXPECT_TRUE(client.connected());
    client.send_all(request);
    // Reads until the server closes, not until a length is reached, so extra bytes after the body
    // are seen too and each exchange also tests that the connection ends.
    const std::string reply = client.read_to_close();
    EXPECT_TRUE(client.closed()) << "connection left open after: " << reply;
    return reply;
  }

  static int port_;
  static std::unique_ptr<RunningProgram> server_;
};

int HudTest::port_ = 0;
std::unique_ptr<RunningProgram> HudTest::server_;

// The table pins down how requests are judged: GET paths match exactly, so a query string gives
// 404; the method is case-sensitive, so "get" gives 404; a missing Host is accepted, while a
// foreign one gives 403 even on a valid route.
TEST_F(HudTest, AnswersEveryRouteWithExactHeadersAndLength) {
  struct Case {
    // Owns its text, since post() returns a temporary that a plain pointer would outlive.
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
    // Names the failing case by its request line, the part before the first carriage return.
    SCOPED_TRACE(c.request.substr(0, c.request.find('\r')));
    const Reply reply = split_reply(exchange(c.request));
    // The length comes from the body that arrived, so the check fails when Content-Length is too
    // large as well as when it is too small.
    EXPECT_EQ(reply.head, expected_head(c.status_line, c.content_type, reply.body.size()));
    if (std::string_view(c.content_type) == "application/json") {
      const auto body = ordered_json::parse(reply.body);
      EXPECT_TRUE(keys_sorted(body)) << reply.body;
      // dump() writes without spaces and keeps the parsed order, so any blank or line break
      // between tokens in the reply makes the two differ.
      EXPECT_EQ(body.dump(), reply.body) << "not compact";
    }
  }
}

TEST_F(HudTest, WritesTheDocumentedBodies) {
  // HEAD gets no special treatment: it is answered like an unknown endpoint, with a body.
  EXPECT_EQ(split_reply(exchange("HEAD / HTTP/1.1\r\n\r\n")).body,
            R"({"error":"Endpoint not found"})");
  EXPECT_EQ(split_reply(exchange(post("/api/run", R"({"workflow_id":"missing_flow"})"))).body,
            R"({"error":"Workflow 'missing_flow' not found"})");
  // A foreign Origin is refused before the preflight answer is given. The 21 is the byte length of
  // {"error":"Forbidden"}. The extra parentheses keep the commas inside the braces from splitting
  // the macro's arguments.
  EXPECT_EQ(
      split_reply(exchange("OPTIONS /api/run HTTP/1.1\r\nOrigin: http://evil.example\r\n\r\n")),
      (Reply{expected_head("HTTP/1.1 403 Forbidden", "application/json", 21),
             R"({"error":"Forbidden"})"}));

  const json status = json::parse(split_reply(exchange("GET /api/status HTTP/1.1\r\n\r\n")).body);
  EXPECT_EQ(status["telemetry"]["system_state"], "ACTIVE_TESSALY_NODE");
  // "/webhooks" is reached through the prefix "/webhook", and the receipt repeats the target with
  // its query string uncut.
  const json receipt = json::parse(split_reply(exchange(post("/webhooks/x?y=1", ""))).body);
  EXPECT_EQ(receipt["path"], "/webhooks/x?y=1");
  EXPECT_EQ(receipt["status"], "dispatched");
}

// Compares the raw reply without splitting it, so an added header such as Connection or
// Content-Length would fail the test.
TEST_F(HudTest, AnswersOptionsWithTheExactPreflightBytes) {
  const std::string preflight =
      "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n"
      "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
      "Access-Control-Allow-Headers: Content-Type\r\n\r\n";
  // Guards the literal above against a slip in editing: the four parts have 25, 32, 50 and 46
  // bytes, together 153.
  ASSERT_EQ(preflight.size(), 153u);
  // The answer does not depend on the target: a known route, an unknown one and "*" all get the
  // same bytes, and a local Origin is as good as none.
  for (const char* request :
       {"OPTIONS /api/run HTTP/1.1\r\nOrigin: http://localhost:3000\r\n\r\n",
        "OPTIONS /no/such/route HTTP/1.1\r\n\r\n", "OPTIONS * HTTP/1.1\r\n\r\n"}) {
    EXPECT_EQ(exchange(request), preflight) << request;
  }
}

// No boundary is needed after the prefix, so "/api/runner" runs a workflow. "/api/run/webhook"
// contains both words and must give a run result, not a receipt.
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
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // escape. The byte 0xFF counts as one in Content-Length but becomes three bytes when replaced;
  // cutting after the replacement would lose the last two bytes, the closing quote and brace, and
  // the default workflow would run instead.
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

// The third request has leading spaces and no version, which shows that a method and a target are
// enough.
TEST_F(HudTest, SplitsTheRequestLineOnAnyRunOfWhiteSpace) {
  for (const char* request :
       {"GET\t/api/status\tHTTP/1.1\r\n\r\n", "GET    /api/status   HTTP/1.1\r\n\r\n",
        "  GET /api/status\r\n\r\n"}) {
    const Reply reply = split_reply(exchange(request));
    // The 17 bytes are the 15 of the status line and its line end. substr from 0 does not throw on
    // a shorter reply, so an empty one fails the comparison in the ordinary way.
    EXPECT_EQ(reply.head.substr(0, 17), "HTTP/1.1 200 OK\r\n") << request;
  }
}

TEST_F(HudTest, ClosesWithoutReplyWhenTheRequestLineHasFewerThanTwoTokens) {
  // In the third request the path stands on the next line. The request line ends at the first line
  // end, so the path is not picked up as a second token.
  for (const char* request :
       {"GET\r\n\r\n", "\r\n\r\n", "GET\r\n/api/status HTTP/1.1\r\n\r\n", " \t \r\n\r\n"}) {
    // exchange() also expects the connection to be closed, so an empty string here means a close
    // without a reply and not a read that timed out.
    EXPECT_EQ(exchange(request), "") << request;
  }
  {
    Client silent(port_);  // connects and leaves without a word
  }
  // The listener carries on.
  EXPECT_EQ(split_reply(exchange("GET /api/status HTTP/1.1\r\n\r\n")).head.substr(0, 15),
            "HTTP/1.1 200 OK");
}

// The newest run in the history, to tell whether a request ran anything.
std::string newest_execution_id(const std::string& history_reply) {
  const json history = json::parse(split_reply(history_reply).body);
  return history.empty() ? "" : history.back()["execution_id"].get<std::string>();
}

const std::string kTooLargeReply =
    expected_head("HTTP/1.1 413 Content Too Large", "application/json", 29) +
    R"({"error":"Request too large"})";
const std::string kBadRequestReply =
    expected_head("HTTP/1.1 400 Bad Request", "application/json", 23) +
    R"({"error":"Bad request"})";

// A body announced larger than the buffer can hold with its head is refused
// at once, before it is sent (instead of the interim reply to "Expect:
// 100-continue"), and nothing runs. A head that fills the buffer without a
// length is still served from what fits.
TEST_F(HudTest, RefusesABodyThatCannotFitTheBuffer) {
  const std::string history = "GET /api/history HTTP/1.1\r\n\r\n";
  (void)exchange(post("/api/run", "{}"));
  const std::string newest = newest_execution_id(exchange(history));

  const std::string padding(100 * 1024, ' ');
  const std::string body = R"({"workflow_id":"recipe_kb2_ecom")" + padding + "}";
  EXPECT_EQ(exchange(post("/api/run", body)), kTooLargeReply);
  EXPECT_EQ(exchange(post_of_size(kRequestBufferSizeForTests + 1)), kTooLargeReply)
      << "one byte too many";
  {
    Client client(port_);
    const std::string whole = post("/api/run", body, "Expect: 100-continue\r\n");
    client.send_all(whole.substr(0, whole.size() - body.size()));
    EXPECT_EQ(client.read_to_close(), kTooLargeReply) << "no 100 Continue first";
  }
  EXPECT_EQ(newest_execution_id(exchange(history)), newest) << "nothing ran";

  EXPECT_EQ(split_reply(exchange(post_of_size(kRequestBufferSizeForTests))).head.substr(0, 15),
            "HTTP/1.1 200 OK");
  const std::string big_header = "GET /api/status HTTP/1.1\r\nX-Filler: " + padding + "\r\n\r\n";
  EXPECT_EQ(split_reply(exchange(big_header)).head.substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_F(HudTest, DeliversTheRefusalWhileAClientIsStillSendingAHugeBody) {
  // Closing with unread bytes would reset the connection under the reply:
  // the server reads what the client still sends for a while (all of a
  // body of a few megabytes), then closes in order.
  struct Case {
    std::size_t body_bytes;
    bool closed_in_order;
  };
  for (const Case c : {Case{2 * 1024 * 1024, true}, Case{64 * 1024 * 1024, false}}) {
    const std::string request = post("/api/run", std::string(c.body_bytes, ' '));
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(std::to_string(c.body_bytes) + " bytes, attempt " + std::to_string(attempt));
      Client client(port_);
      std::thread sender([&] { client.send_all(request); });
      const std::string reply = client.read_to_close();
      sender.join();
      EXPECT_EQ(reply, kTooLargeReply);
      if (c.closed_in_order) {
        EXPECT_FALSE(client.reset());
      }
    }
  }
}

TEST_F(HudTest, WaitsForABodyThatArrivesInALaterSegment) {
  const std::string body = R"({"workflow_id":"recipe_ka2_pellam","payload":{"amount":3500}})";
  const std::string request = post("/api/run", body);
  // Index of the first body byte, just past the blank line.
  const std::size_t split = request.find("\r\n\r\n") + 4;
  // Headers alone, headers without their blank line, and a body in two pieces.
  for (std::size_t cut : {split, split - 2, split + 10}) {
    Client client(port_);
    client.send_all(request.substr(0, cut));
    // Gives the server time to read the first piece alone; sent back to back, the two could arrive
    // as one.
    std::this_thread::sleep_for(200ms);
    client.send_all(request.substr(cut));
    const json result = json::parse(split_reply(client.read_to_close()).body);
    // recipe_ka2_pellam is not the default, so a server that answered after the first piece would
    // be found out here.
    EXPECT_EQ(result["workflow_id"], "recipe_ka2_pellam") << "cut at " << cut;
    EXPECT_EQ(result["steps"][0]["input_data"], json({{"amount", 3500}})) << "cut at " << cut;
  }
}

TEST_F(HudTest, AnswersExpectContinueBeforeTheBody) {
  const std::string body = R"({"workflow_id":"recipe_kc1_skarn"})";
  const std::string request = post("/api/run", body, "Expect: 100-continue\r\n");
  Client client(port_);
  // Sends the head alone. The body is held back until the interim reply has arrived, as a client
  // that sent Expect would do.
  client.send_all(request.substr(0, request.size() - body.size()));
  EXPECT_EQ(client.read_until("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  client.send_all(body);
  const std::string all = client.read_to_close();
  // The text read to the close still begins with the interim reply, so everything up to the first
  // blank line is dropped before the final reply is split.
  const Reply reply = split_reply(all.substr(all.find("\r\n\r\n") + 4));
  EXPECT_EQ(reply.head.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(json::parse(reply.body)["workflow_id"], "recipe_kc1_skarn");
}

TEST_F(HudTest, TakesWhatArrivedWhenThePeerHalfCloses) {
  Client client(port_);
  // Announces 500 bytes and sends 34. The body is complete JSON, so a run of the named workflow
  // shows that the bytes were used in spite of the short count.
  client.send_all(
      "POST /api/run HTTP/1.1\r\nContent-Length: "
      "500\r\n\r\n{\"workflow_id\":\"recipe_kc1_skarn\"}");
  // Closes the sending direction and leaves the other open, so the reply can still come back.
  client.shutdown_sending();
  EXPECT_EQ(json::parse(split_reply(client.read_to_close()).body)["workflow_id"],
            "recipe_kc1_skarn");
}

std::string chunked_post(std::string_view path, std::string_view chunks,
                         std::string_view headers = {}) {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(headers) +
         "Transfer-Encoding: chunked\r\n\r\n" + std::string(chunks);
}

// Chunks sized as a streaming client sends them, in any number of pieces;
// the data is the body, and chunked framing wins over Content-Length.
TEST_F(HudTest, RunsAChunkedBodyHoweverItsPiecesArrive) {
  const std::string document = R"({"workflow_id":"recipe_kb2_ecom","payload":{"amount":7,"note":"a)"
                               "\xFF"
                               R"("}})";
  std::string chunks;
  for (std::size_t at = 0; at < document.size(); at += 10) {
    const std::string piece = document.substr(at, 10);
    chunks += fmt::format("{:X};ext=1\r\n{}\r\n", piece.size(), piece);
  }
  chunks += "0\r\nX-Trailer: yes\r\n\r\n";
  const std::string request = chunked_post("/api/run", chunks, "Content-Length: 3\r\n");
  for (const std::size_t piece : {request.size(), std::size_t{7}, std::size_t{1}}) {
    SCOPED_TRACE(piece);
    Client client(port_);
    for (std::size_t at = 0; at < request.size(); at += piece) {
      client.send_all(request.substr(at, piece));
      if (piece < request.size() && at % 50 == 0) std::this_thread::sleep_for(2ms);
    }
    const Reply reply = split_reply(client.read_to_close());
    ASSERT_EQ(reply.head.substr(0, 15), "HTTP/1.1 200 OK") << reply.body;
    const json run = json::parse(reply.body);
    EXPECT_EQ(run["workflow_id"], "recipe_kb2_ecom");
    EXPECT_EQ(run["steps"][0]["input_data"], json({{"amount", 7}, {"note", "a\xEF\xBF\xBD"}}));
  }
  // A body of many small chunks whose framing alone would not fit the buffer.
  std::string many;
  for (int i = 0; i < 20'000; ++i) many += "1\r\n \r\n";
  const Reply spaced =
      split_reply(exchange(chunked_post("/api/run", "1\r\n{\r\n" + many + "1\r\n}\r\n0\r\n\r\n")));
  EXPECT_EQ(spaced.head.substr(0, 15), "HTTP/1.1 200 OK");
}

// Framing that is broken, a coding this server cannot undo, a chunked body
// cut short by the peer, or one whose data cannot fit: refused, nothing run.
TEST_F(HudTest, RefusesChunkedBodiesItCannotRead) {
  const std::string history = "GET /api/history HTTP/1.1\r\n\r\n";
  (void)exchange(post("/api/run", "{}"));
  const std::string newest = newest_execution_id(exchange(history));
  struct Case {
    std::string request;
    const std::string& reply;
  };
  const Case cases[] = {
      {chunked_post("/api/run", "2\r\n{}0\r\n\r\n"), kBadRequestReply},
      {chunked_post("/api/run", "x\r\n{}\r\n0\r\n\r\n"), kBadRequestReply},
      {chunked_post("/api/run", "2\n{}\n0\n\n"), kBadRequestReply},
      {"POST /api/run HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n{}", kBadRequestReply},
      {"POST /api/run HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n",
       kBadRequestReply},
      {chunked_post("/webhook/x", "10000\r\n"), kTooLargeReply},
      {chunked_post("/api/run", "8000\r\n" + std::string(0x8000, ' ') + "\r\n8000\r\n"),
       kTooLargeReply},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exchange(c.request), c.reply) << c.request.substr(0, 120);
  }
  Client cut_short(port_);
  cut_short.send_all(chunked_post("/api/run", "2\r\n{}\r\n"));
  cut_short.shutdown_sending();
  EXPECT_EQ(cut_short.read_to_close(), kBadRequestReply) << "ended before its last chunk";
  EXPECT_EQ(newest_execution_id(exchange(history)), newest) << "nothing ran";
}

TEST_F(HudTest, AnswersOnlyTheFirstRequestOnAConnection) {
  const std::string two = "GET /api/history HTTP/1.1\r\n\r\nGET /api/status HTTP/1.1\r\n\r\n";
  const std::string reply = exchange(two);
  // Searching from offset 1 skips the status line of the first reply; another match would be a
  // second one.
  EXPECT_EQ(reply.find("HTTP/1.1", 1), std::string::npos) << reply;
}

TEST_F(HudTest, ServesOtherConnectionsWhileOneStalls) {
  Client stalled(port_);
  // One byte of the promised hundred keeps this connection waiting for the rest.
  stalled.send_all("POST /api/run HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");
  std::vector<std::thread> clients;
  // Sized before the threads start, so the vector does not grow under them and each thread writes
  // a slot of its own without a lock.
  std::vector<std::string> replies(16);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    // The index is captured by value because the loop goes on changing it; replies is shared by
    // reference.
    clients.emplace_back(
        [&replies, i] { replies[i] = exchange("GET /api/status HTTP/1.1\r\n\r\n"); });
  }
  for (auto& client : clients) client.join();
  for (const std::string& reply : replies) EXPECT_EQ(reply.substr(0, 15), "HTTP/1.1 200 OK");
  // Still open, so the other clients were served beside the stalled one and not after it had been
  // dropped.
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
  // Taken after both connections are made, so the measured wait can fall a little short of the
  // server's ten seconds; hence the lower bound of 9 s below.
  const auto started = Clock::now();
  // Both peers' time runs at once, so the second read needs little more waiting and the test takes
  // about ten seconds, not twenty.
  const std::string partial_reply = partial.read_to_close(kIdleCloseTimeout);
  const std::string silent_reply = silent.read_to_close(kIdleCloseTimeout);
  const auto waited = Clock::now() - started;
  // The request line was complete, and that is enough for an answer once the time is up, although
  // the headers never ended.
  EXPECT_EQ(partial_reply.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_TRUE(silent.closed());
  EXPECT_EQ(silent_reply, "");
  EXPECT_GE(waited, 9s);
}

// Replies of megabytes, and clients that send more after their request: a
// stray line end after it, or a second request on the same connection. A
// server that closed with those bytes unread would reset the connection and
// destroy whatever of the reply the client had not yet taken.
class HudLingerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    port_ = free_port();
    server_ = std::make_unique<RunningProgram>(
        std::vector<std::string>{"ui", "-p", std::to_string(port_)});
    server_->read_stdout_until("Press Ctrl+C to stop the Web HUD server.");
    // About ten megabytes of history: each run's text holds its payload
    // several times.
    fill_history(port_, 100, 20'000);
  }
  static void TearDownTestSuite() { server_.reset(); }

  static int port_;
  static std::unique_ptr<RunningProgram> server_;
};

int HudLingerTest::port_ = 0;
std::unique_ptr<RunningProgram> HudLingerTest::server_;

// The whole of a reply: its head's Content-Length bytes of body all came.
::testing::AssertionResult whole_reply(const std::string& bytes) {
  const Reply reply = split_reply(bytes);
  const auto at = reply.head.find("Content-Length: ");
  if (at == std::string::npos) return ::testing::AssertionFailure() << "no head: " << bytes.size();
  const std::size_t length = std::stoul(reply.head.substr(at + 16));
  if (reply.body.size() != length) {
    return ::testing::AssertionFailure() << reply.body.size() << " of " << length << " bytes";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(HudLingerTest, DeliversTheWholeReplyWhenBytesFollowTheRequest) {
  const std::string history = "GET /api/history HTTP/1.1\r\n\r\n";
  const std::string expected = [] {
    Client client(port_);
    client.send_all("GET /api/history HTTP/1.1\r\n\r\n");
    return client.read_to_close();
  }();
  ASSERT_TRUE(whole_reply(expected));
  ASSERT_GT(expected.size(), 5'000'000u);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    Client client(port_);
    client.send_all(history);
    std::this_thread::sleep_for(2ms);
    client.send_all("\r\n");
    const std::string reply = client.read_to_close();
    EXPECT_FALSE(client.reset());
    EXPECT_TRUE(whole_reply(reply));
    EXPECT_EQ(reply, expected);
  }
  // A slow reader with a second request queued behind the first: only the
  // first is answered, and all of it.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Client client(port_, 10s, 4096);
    client.send_all(history + "GET /api/status HTTP/1.1\r\n\r\n");
    const std::string reply = client.read_to_close();
    EXPECT_FALSE(client.reset());
    EXPECT_EQ(reply, expected);
  }
}

TEST(HudDaemon, ServesTheHudAfterItsOwnLines) {
  const int port = free_port();
  RunningProgram daemon({"daemon", "-p", std::to_string(port)});
  const std::string shown = daemon.read_stdout_until("Press Ctrl+C to stop the Web HUD server.");
  const auto daemon_line = shown.find("Press Ctrl+C to stop daemon.");
  const auto start_line = shown.find(kStartLine);
  ASSERT_NE(start_line, std::string::npos) << shown;
  // A missing daemon line fails here too, since npos is larger than any position.
  EXPECT_LT(daemon_line, start_line) << shown;

  Client client(port);
  ASSERT_TRUE(client.connected());
  client.send_all("GET /api/status HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(client.read_to_close().substr(0, 15), "HTTP/1.1 200 OK");
}

// However few descriptors the server may hold (from 10, where it starts),
// clients that hold theirs and say nothing never keep a good request out:
// one is always left to accept with, and the longest waiting goes.
TEST(HudDescriptors, RunningOutOfDescriptorsOnlyPausesAccepting) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Sanitizer runtimes open files of their own while checking, and fail when
  // the process has none left.
  GTEST_SKIP() << "not meaningful under a sanitizer";
#endif
  for (const rlim_t limit : {10, 12, 32}) {
    SCOPED_TRACE(limit);
    // A program run through an emulator (Wine, qemu) shares its descriptors
    // with it, and cannot start under the smallest limits.
    if (std::getenv("TESSALY_PROGRAM") != nullptr && limit < 32) continue;
    // The child inherits a small descriptor limit; the test keeps its own.
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    rlimit small = own;
    small.rlim_cur = limit;
    const int port = free_port();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0);
    RunningProgram ui({"ui", "-p", std::to_string(port)});
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
    ASSERT_NE(ui.read_stdout_until("stop the Web HUD server.").find(kStartLine), std::string::npos);

    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 64; ++i) {
      idle.push_back(std::make_unique<Client>(port));
      idle.back()->send_all("GET /api/status HTTP/1.1\r\n");  // never finished
    }
    std::this_thread::sleep_for(300ms);  // the server meets its limit meanwhile
    for (int request = 0; request < 3; ++request) {
      Client client(port);
      client.send_all("GET /api/status HTTP/1.1\r\n\r\n");
      EXPECT_EQ(client.read_to_close().substr(0, 15), "HTTP/1.1 200 OK") << request;
    }
    EXPECT_EQ(waitpid(ui.pid(), nullptr, WNOHANG), 0) << "the server stopped";
  }
}

TEST(HudPort, AlreadyInUseEndsWithTheSystemsErrorAndNoStartLines) {
  // The port is left at zero, so bind picks a free one and getsockname reads it back for the
  // command line.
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
  // rfind with position 0 can match at the very start and nowhere else, so this means "begins
  // with".
  EXPECT_EQ(result.err.rfind("Error: ", 0), 0u) << result.err;
  // The diagnostic names the kind of error too, whatever category the socket layer used.
  EXPECT_NE(result.err.find("AddrInUse"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(std::generic_category().message(EADDRINUSE)), std::string::npos)
      << result.err;
  // The start lines belong to a port that was really bound, so a failed start must not print them.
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
  // The number after this text is left open because it differs between platforms.
  EXPECT_NE(second.err.find("(kind: AddrInUse, os error "), std::string::npos) << second.err;
  EXPECT_EQ(second.out.find(kStartLine), std::string::npos) << second.out;

  // The failed second start must not have disturbed the first server.
  Client client(port);
  ASSERT_TRUE(client.connected());
  client.send_all("GET /api/status HTTP/1.1\r\n\r\n");
  EXPECT_EQ(client.read_to_close().substr(0, 15), "HTTP/1.1 200 OK");
}

// The server closes its connections first, so they wait out TIME_WAIT on
// its port after it has gone; a new server binds that port at once.
TEST(HudPort, RestartsAtOnceOnThePortOfAServerThatHasServedAndGone) {
  const int port = free_port();
  // The first round leaves the used port behind; the second has to bind it while those connections
  // are still waiting.
  for (int life = 0; life < 2; ++life) {
    SCOPED_TRACE(life);
    RunningProgram ui({"ui", "-p", std::to_string(port)});
    // The message is evaluated only if the assertion fails, so wait() is not called on a healthy
    // server, which would not end by itself.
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
  // atoi stops at the first character that is no digit and gives 0 if there is none, which the
  // next check turns into a failure.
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
  // Waits for the colour reset and line end too; stopping at the word "server." would leave the
  // last line incomplete.
  const std::string shown = ui.read_stdout_until("server.\x1b[0m\n");
  // Without this check a short output would make the subtraction wrap around and substr throw.
  ASSERT_GE(shown.size(), expected.size()) << shown;
  // Compares the end of the output, so anything printed before the three lines does not matter.
  EXPECT_EQ(shown.substr(shown.size() - expected.size()), expected);
}

}  // namespace
}  // namespace tessaly::testing
