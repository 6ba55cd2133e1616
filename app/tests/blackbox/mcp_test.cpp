// The MCP bridge driven from outside: message lines piped into `mcp`, replies
// compared byte for byte where their text is fixed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_runner.h"
#include "support/test_data.h"

// posix_spawn takes the child's environment explicitly; passing this one lets the bridge inherit
// the test's own. POSIX has programs declare it themselves.
extern char** environ;

namespace tessaly::testing {
namespace {

using nlohmann::json;

// Given to each blocking call separately, so a test that reads three replies may wait this long
// for every one of them.
constexpr auto kReplyTimeout = std::chrono::seconds(10);

// The members stand in alphabetical order, and the comparison is by bytes, so a change in member
// order fails the tests. The version is the same whatever the client asks for: the cases send
// 2025-06-18 and 1999 and both expect 2024-11-05.
const std::string kInitializeResult =
    R"({"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"tessaly-corvane-mcp","version":"1.0.0"}})";

// The tools/list result, kept once for every test that checks it.
const std::string kToolsResult = test_data("tools_list_result.json");

// Takes views, so string temporaries in the braces are fine: they live until the end of the full
// expression, and the text has been copied into `joined` by then.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (const std::string_view part : parts) joined += part;
  return joined;
}

// `id` and `result` go in as raw JSON text. A string id must bring its own quotes: the text "abc"
// with quotes gives "id":"abc", while a bare abc would give a line that is not JSON.
std::string result_line(std::string_view id, std::string_view result) {
  return cat({R"({"jsonrpc":"2.0","id":)", id, R"(,"result":)", result, "}\n"});
}

// The message is inserted without escaping, so text with quotes or backslashes has to be passed
// already escaped.
std::string error_line(std::string_view id, int code, std::string_view message) {
  return cat({R"({"jsonrpc":"2.0","id":)", id, R"(,"error":{"code":)", std::to_string(code),
              R"(,"message":")", message, "\"}}\n"});
}

// Not built with error_line because the member order differs: here `error` comes first and
// `jsonrpc` last. The id is null even where the faulty line carried one, as in the case with a
// missing method and id 1.
std::string parse_error_line(std::string_view description) {
  return cat({R"({"error":{"code":-32700,"message":"Parse error: )", description,
              R"("},"id":null,"jsonrpc":"2.0"})", "\n"});
}

// Runs `mcp` with `input` on standard input until it ends; checks that the
// bridge ended well and said nothing on standard error.
std::string serve(std::string_view input) {
  // A fresh process for each call, so no state passes from one input to the next. The checks are
  // EXPECTs: after a failure the output is still returned and compared, which shows more of what
  // went wrong.
  const ProgramOutput output = run_program({"mcp"}, input);
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.err, "");
  return output.out;
}

// The shortest request that gets a reply with an empty result. With a one-digit id it is 40 bytes
// long, which is why a second object on the same line is reported at column 41.
std::string ping(std::string_view id) {
  return cat({R"({"jsonrpc":"2.0","id":)", id, R"(,"method":"ping"})"});
}

// `levels` arrays nested inside params.
std::string params_nested(std::size_t levels) {
  // The text before the first bracket is 55 bytes, so the 127th bracket stands at column 182,
  // where the recursion error is expected. The request object is a level too: 126 arrays make 127
  // levels and pass, 127 arrays make 128 and are refused.
  return cat({R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":)",
              std::string(levels, '['), std::string(levels, ']'), "}"});
}

// Three lines go in and two replies come out, since the notification in the middle has no id.
// Comparing the whole output also catches a banner or any stray text before the first reply.
TEST(McpCommand, AnswersTheHandshakeFromTheFirstLineWithoutABanner) {
  const std::string input = cat({
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
      "\n",
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n",
      R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})"
      "\n",
  });
  EXPECT_EQ(serve(input), result_line("0", kInitializeResult) + result_line("1", kToolsResult));
}

TEST(McpCommand, AnswersEachLineExactly) {
  // `input` is everything sent on standard input, line ends included, and `output` everything
  // expected back. An empty output means the bridge must stay silent, not that the check is left
  // out.
  struct Case {
    std::string name;
    std::string input;
    std::string output;
  };
  // A missing id makes a notification, which gets no reply even when its method or tool is
  // unknown; an explicit null id is answered. Other ids are parsed and written anew, so an object
  // id returns with sorted keys. The array form lists version, id, method and params, which is why
  // a batch fails at column 2: its first element is an object where the version string belongs.
  // Columns count bytes from 1, so editing an input usually moves the column in its expected
  // error.
  const std::vector<Case> cases = {
      {"blank lines", "\n   \t \n\r\n", ""},
      {"initialize, any version",
       R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"1999"}})"
       "\n",
       result_line("1", kInitializeResult)},
      {"array form",
       R"(["2.0", 1, "tools/list", null])"
       "\n",
       result_line("1", kToolsResult)},
      {"other version still says 2.0",
       R"({"jsonrpc":"1.0","id":1,"method":"ping"})"
       "\n",
       result_line("1", "{}")},
      {"string id", ping(R"("abc")") + "\n", result_line(R"("abc")", "{}")},
      {"number id", ping("7") + "\n", result_line("7", "{}")},
      {"null id", ping("null") + "\n", result_line("null", "{}")},
      {"fraction id", ping("-2.5") + "\n", result_line("-2.5", "{}")},
      {"object id", ping(R"({"b":[1],"a":"\u00e9"})") + "\n",
       result_line(R"({"a":"é","b":[1]})", "{}")},
      {"escaped id", ping(R"("tab\tquote\"\u0001")") + "\n",
       result_line(R"("tab\tquote\"\u0001")", "{}")},
      {"notifications get nothing",
       cat({R"({"jsonrpc":"2.0","method":"initialize"})"
            "\n",
            R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"nope"}})"
            "\n",
            R"({"jsonrpc":"2.0","method":"no/such/method"})"
            "\n"}),
       ""},
      {"unknown method",
       R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})"
       "\n",
       error_line("3", -32601, "Method not found: resources/list")},
      {"unknown tool",
       R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"nope"}})"
       "\n",
       error_line("3", -32601, "Method not found: nope")},
      {"tools/call without params",
       R"({"jsonrpc":"2.0","id":3,"method":"tools/call"})"
       "\n",
       error_line("3", -32601, "Method not found: ")},
      {"unknown workflow",
       R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"corvane_run_workflow","arguments":{"workflow_id":"nope"}}})"
       "\n",
       error_line("4", -32603, "Execution error: Workflow 'nope' not found")},
      {"run without workflow_id",
       R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"corvane_run_workflow"}})"
       "\n",
       error_line("4", -32603, "Execution error: Workflow '' not found")},
      {"run with a number as workflow_id",
       R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"corvane_run_workflow","arguments":{"workflow_id":9}}})"
       "\n",
       error_line("4", -32603, "Execution error: Workflow '' not found")},
      {"extra members",
       R"({"x":{"y":[1,2]},"jsonrpc":"2.0","id":1,"z":null,"method":"ping"})"
       "\n",
       result_line("1", "{}")},
      {"CR LF line ends", ping("1") + "\r\n" + ping("2") + "\r\n",
       result_line("1", "{}") + result_line("2", "{}")},
      {"last line without line end", ping("1") + "\n" + ping("2"),
       result_line("1", "{}") + result_line("2", "{}")},
      {"empty object", "{}\n", parse_error_line("missing field `jsonrpc` at line 1 column 2")},
      {"missing method",
       R"({"jsonrpc":"2.0","id":1})"
       "\n",
       parse_error_line("missing field `method` at line 1 column 24")},
      {"repeated method",
       R"({"jsonrpc":"2.0","method":"a","method":"b"})"
       "\n",
       parse_error_line("duplicate field `method` at line 1 column 39")},
      {"method not a string",
       R"({"jsonrpc":"2.0","method":{}})"
       "\n",
       parse_error_line("invalid type: map, expected a string at line 1 column 27")},
      {"jsonrpc not a string",
       R"({"jsonrpc":[2],"method":"m"})"
       "\n",
       parse_error_line("invalid type: sequence, expected a string at line 1 column 12")},
      {"batch", "[" + ping("1") + "," + ping("2") + "]\n",
       parse_error_line("invalid type: map, expected a string at line 1 column 2")},
      {"short array",
       R"(["2.0",1])"
       "\n",
       parse_error_line(
           "invalid length 2, expected struct JsonRpcRequest with 4 elements at line 1 column 9")},
      {"long array",
       R"(["2.0",1,"ping",null,null])"
       "\n",
       parse_error_line("trailing characters at line 1 column 22")},
      {"not an object", "42\n",
       parse_error_line(
           "invalid type: integer `42`, expected struct JsonRpcRequest at line 1 column 2")},
      {"two objects on a line", ping("1") + ping("2") + "\n",
       parse_error_line("trailing characters at line 1 column 41")},
      {"cut short",
       R"({"jsonrpc":"2.0","id":1,"method":"ping")"
       "\n",
       parse_error_line("EOF while parsing an object at line 1 column 39")},
      {"not JSON", "hello\n", parse_error_line("expected value at line 1 column 1")},
      {"unquoted key",
       R"({jsonrpc:"2.0"})"
       "\n",
       parse_error_line("key must be a string at line 1 column 2")},
      {"126 levels in params", params_nested(126) + "\n", result_line("1", kToolsResult)},
      {"127 levels in params", params_nested(127) + "\n",
       parse_error_line("recursion limit exceeded at line 1 column 182")},
      {"invalid UTF-8, then a request",
       "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xC3\x28\"}\n" + ping("2") + "\n",
       parse_error_line("stream did not contain valid UTF-8") + result_line("2", "{}")},
      {"faults do not end the session", "{}\n" + ping("1") + "\n",
       parse_error_line("missing field `jsonrpc` at line 1 column 2") + result_line("1", "{}")},
      // Windows' text-mode input would end at Ctrl-Z and drop carriage returns.
      {"a Ctrl-Z byte does not end input", "\x1a\n" + ping("1") + "\r\n" + ping("2"),
       parse_error_line("expected value at line 1 column 1") + result_line("1", "{}") +
           result_line("2", "{}")},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message; without it, every failure would point at the same line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(serve(c.input), c.output);
  }
}

TEST(McpCommand, SkipsAnOverlongLineAndAnswersTheNext) {
  // The filler alone is 16,777,216 bytes, so with the JSON around it the line is longer than 16
  // MiB. The reply to id 2 shows that the rest of the long line was dropped up to its line end,
  // not read as further requests.
  const std::size_t kLimit = 16 * 1024 * 1024;
  const std::string input = cat({R"({"jsonrpc":"2.0","id":1,"method":"ping","params":")",
                                 std::string(kLimit, 'x'), "\"}\n", ping("2"), "\n"});
  EXPECT_EQ(serve(input), parse_error_line("request line too long") + result_line("2", "{}"));
}

// Nesting multiplies a pretty text by its depth: a line of 1 MB, its
// payload half a million values nested 100 deep, would make a tool text of
// half a gigabyte. It is refused instead, and the bridge reads on.
TEST(McpCommand, RefusesAToolTextPastItsLimitAndAnswersTheNext) {
  // One 0 here and 499,999 more from the loop make 500,000 values in about 1 MB of text.
  std::string payload = R"({"items":[0)";
  for (int i = 1; i < 500'000; ++i) payload += ",0";
  payload += "]}";
  // Wraps from the inside out, adding 6 bytes a round. With the request, params, arguments and the
  // items object and array around and inside it, the nesting reaches 105 levels, below the
  // parser's limit, so the refusal comes from the size of the text and not from its depth.
  for (int level = 0; level < 100; ++level) payload = R"({"a":)" + payload + "}";
  const std::string input = cat(
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"corvane_run_workflow",)",
       R"("arguments":{"workflow_id":"recipe_kb1_corvane","payload":)", payload, "}}}\n", ping("2"),
       "\n"});
  // The request itself was parsed, so its id is echoed and the code is that of an execution error,
  // not of a parse error.
  EXPECT_EQ(
      serve(input),
      R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"Execution error: the text would pass 256 MiB"}})"
      "\n" +
          result_line("2", "{}"));
}

// The tool's reply parsed, after checking its envelope.
json call_tool(std::string_view name, std::string_view arguments) {
  std::string request =
      cat({R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":")", name, "\""});
  // Empty `arguments` leave the member out altogether, which is a different case from passing {}
  // or null.
  if (!arguments.empty()) request += cat({R"(,"arguments":)", arguments});
  request += "}}\n";
  const std::string out = serve(request);
  // Checked on the raw text because parsing would lose the member order. The id 9 here has to
  // match the one in the request.
  EXPECT_TRUE(out.starts_with(R"({"jsonrpc":"2.0","id":9,"result":{"content":[{"text":")")) << out;
  EXPECT_TRUE(out.ends_with(R"(","type":"text"}]}})"
                            "\n"))
      << out;
  const json reply = json::parse(out);
  // Parsed twice: the tool's result is itself a JSON document, carried as a string inside the
  // reply.
  return json::parse(reply["result"]["content"][0]["text"].get<std::string>());
}

TEST(McpCommand, RunsEveryToolWithDefaultsForMissingOrMistypedArguments) {
  // Stands for arguments that are missing, empty, a string, an array and null. None may cause an
  // error; each must give the same defaults.
  for (const std::string_view arguments : {"", "{}", R"("text")", "[1]", "null"}) {
    SCOPED_TRACE(cat({"arguments: ", arguments}));
    EXPECT_EQ(call_tool("corvane_status", arguments)["telemetry"]["system_state"],
              "ACTIVE_TESSALY_NODE");
    EXPECT_EQ(call_tool("corvane_list_workflows", arguments).size(), 5u);
    EXPECT_EQ(call_tool("corvane_trigger_webhook", arguments)["path"], "/webhook/inbound");
    EXPECT_EQ(call_tool("corvane_organize_files", arguments)["monitored_directory"], "Downloads");
    EXPECT_EQ(call_tool("corvane_list_recipes", arguments).size(), 5u);
  }

  const json run = call_tool("corvane_run_workflow", R"({"workflow_id":"recipe_kb1_corvane"})");
  EXPECT_EQ(run["workflow_id"], "recipe_kb1_corvane");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(run["steps"][0]["input_data"], (json{{"amount", 1500}}));
  const json with_null =
      call_tool("corvane_run_workflow", R"({"workflow_id":"recipe_kb1_corvane","payload":null})");
  // A payload of null is a value and is passed on as given; only a missing payload is replaced by
  // the amount of 1500 checked above.
  EXPECT_EQ(with_null["steps"][0]["input_data"], json(nullptr));

  EXPECT_EQ(
      call_tool("corvane_trigger_webhook", R"({"path":"/webhook/orders","body":{"n":1}})")["path"],
      "/webhook/orders");
  // A member of the wrong type counts as missing and takes the default.
  EXPECT_EQ(call_tool("corvane_trigger_webhook", R"({"path":5})")["path"], "/webhook/inbound");
  EXPECT_EQ(
      call_tool("corvane_organize_files", R"({"directory":"Desktop"})")["monitored_directory"],
      "Desktop");
  EXPECT_EQ(call_tool("corvane_organize_files", R"({"directory":5})")["monitored_directory"],
            "Downloads");
}

TEST(McpCommand, RendersToolTextAsPrettyJsonInRecordOrder) {
  const std::string out = serve(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"corvane_status"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"corvane_run_workflow","arguments":{"workflow_id":"recipe_kc1_skarn"}}})"
      "\n");
  // Each reply is one line, since line breaks inside the tool text are escaped as \n, so the first
  // real line end separates the two.
  const std::size_t split = out.find('\n');
  ASSERT_NE(split, std::string::npos);
  const std::string status = json::parse(out.substr(0, split))["result"]["content"][0]["text"];
  // The tool text is compared as a string: parsing it into nlohmann's json would sort the keys and
  // hide their order and the two-space indent.
  EXPECT_TRUE(status.starts_with("{\n  \"telemetry\": {\n    \"active_workflows_count\": 5,\n"))
      << status;
  const std::string run = json::parse(out.substr(split + 1))["result"]["content"][0]["text"];
  // workflow_id before execution_id is not alphabetical, which shows the record's own order. The
  // check stops at exec_ and the rest of the id is left open.
  EXPECT_TRUE(
      run.starts_with("{\n  \"workflow_id\": \"recipe_kc1_skarn\",\n  \"execution_id\": \"exec_"))
      << run;
  EXPECT_TRUE(run.ends_with("+00:00\"\n}")) << run;
  // Text-mode output on Windows would turn each line end into CR LF.
  EXPECT_EQ(out.find('\r'), std::string::npos);
}

TEST(McpCommand, WritesEachReplyBeforeReadingTheNextLine) {
  // serve() would not do here: it hands over all input at once, so a bridge that held its replies
  // until the end of input would pass.
  RunningProgram bridge({"mcp"});
  std::string replies;
  for (int id = 1; id <= 3; ++id) {
    // The next line is only sent once the reply to this one has arrived.
    ASSERT_TRUE(bridge.write_stdin(ping(std::to_string(id)) + "\n"));
    replies += result_line(std::to_string(id), "{}");
    // `replies` grows with each round, so the whole output so far is compared and an extra byte
    // between replies fails too.
    EXPECT_EQ(bridge.read_stdout_until(replies, kReplyTimeout), replies);
  }
  // The bridge runs until its input ends, so without this the wait below would run into its
  // timeout.
  bridge.close_stdin();
  const ProgramOutput output = bridge.wait(kReplyTimeout);
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.out, replies);
  EXPECT_EQ(output.err, "");
}

// Starts `mcp` with the given standard streams (-1: closed) and waits for it.
int run_with_streams(int in_fd, int out_fd, int err_fd) {
  // Returns the exit status, 128 plus the signal number if a signal ended the process, or -1 if it
  // could not be started. Callers read their pipes only afterwards, so the output must fit in a
  // pipe's buffer or the child would block and this would never return.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The index is the descriptor in the child. The actions run in this order, so a source numbered
  // 0 to 2 could be closed or replaced before its turn; the pipes passed in are expected to lie
  // above that.
  const int fds[] = {in_fd, out_fd, err_fd};
  for (int target = 0; target < 3; ++target) {
    if (fds[target] < 0) {
      posix_spawn_file_actions_addclose(&actions, target);
    } else {
      posix_spawn_file_actions_adddup2(&actions, fds[target], target);
    }
  }
  const std::string path = program_path();
  // posix_spawn wants non-const pointers but does not change the strings. `path` has to outlive
  // the call, as argv points into it.
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("mcp"), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  // Ends when every write end of the pipe is closed, so callers close their own copy first;
  // otherwise read would block forever. A read error ends the loop as well.
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

TEST(McpCommand, TreatsAMissingStandardInputAsTheEndOfInput) {
  // Windows gives a process started without standard input no handle; Wine
  // hands it a handle that cannot be read. Either is the end of input.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // Output and errors share one pipe, so a single empty read shows that both stayed silent.
  EXPECT_EQ(run_with_streams(-1, out[1], out[1]), 0);
  close(out[1]);
  EXPECT_EQ(read_all(out[0]), "");
  close(out[0]);
}

TEST(McpCommand, FailsWithTheErrorWhenTheClientStopsReading) {
  int in[2], out[2], err[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const std::string request = ping("1") + "\n";
  // Written before the bridge starts; the short line waits in the pipe's buffer.
  ASSERT_EQ(write(in[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
  // This end and out[0] must be closed before the spawn, because the child inherits open
  // descriptors. With its own copy of in[1] it would never see the end of input, and with a copy
  // of out[0] the output pipe would still have a reader and not break.
  close(in[1]);
  close(out[0]);  // nobody will read the reply
  // An exit status of 1 means the bridge handled the failed write itself. Death by SIGPIPE, signal
  // 13, would give 141.
  EXPECT_EQ(run_with_streams(in[0], out[1], err[1]), 1);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  const std::string error = read_all(err[0]);
  // The wording of the system's message is left open on Windows, and only the kind and the number
  // are fixed.
  if (program_is_windows()) {
    // Windows reports ERROR_NO_DATA (232); Wine ERROR_PIPE_NOT_CONNECTED (233).
    EXPECT_TRUE(std::regex_match(
        error, std::regex("Error: [^\n]+ \\(kind: BrokenPipe, os error 23[23]\\)\n")))
        << error;
  } else {
    EXPECT_EQ(error, "Error: Broken pipe (kind: BrokenPipe, os error 32)\n");
  }
  close(err[0]);
}

}  // namespace
}  // namespace tessaly::testing
