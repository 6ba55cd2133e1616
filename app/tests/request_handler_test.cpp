/*
 * Drives handle_request against an assembled engine and checks the answers to initialize, ping,
 * tools/list, tools/call and unknown methods. Tests of the exact wire form use reply(), which
 * encodes the whole line; tests of a tool's outcome use call(), which parses the output or gives
 * the error in its place. The engine lives as long as the fixture, so a call sees what earlier
 * calls in the same test changed, and the next test assembles its own.
 */
#include "mcp/request_handler.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/recipe_catalog.h"
#include "mcp/message_encoder.h"
#include "support/mcp_replies.h"
#include "support/test_data.h"
#include "text/json_document.h"
#include "text/plain_json.h"

namespace tessaly::mcp {
namespace {

using nlohmann::json;

class RequestHandlerTest : public ::testing::Test {
 protected:
  // The reply line to `method` with `params` (absent when discarded) and id 1.
  std::string reply(const std::string& method, std::optional<json> params = std::nullopt) {
    // The braces fill the request in the order version, id, method, params tree and params text.
    // The text stays empty here, so the params reach the handler as a tree.
    return encode_response(
        handle_request(engine_, {"2.0", json(1), method, std::move(params), {}}));
  }

  // The tool's output text parsed back, or the error object as JSON.
  json call(const std::string& tool, std::optional<json> arguments = std::nullopt) {
    // Arguments that are not given leave the member out altogether, which is a different case from
    // passing null.
    json params = {{"name", tool}};
    if (arguments) params["arguments"] = *arguments;
    const JsonRpcResponse response =
        handle_request(engine_, {"2.0", json(1), "tools/call", params, {}});
    // An error comes back as JSON too, so tests can compare it in the same way as a tool's output.
    if (response.error)
      return {{"code", response.error->code}, {"message", response.error->message}};
    return json::parse(text_of(response));
  }

  // The result holds the tool's text already escaped for the inside of a JSON string, so putting
  // quotes around it and parsing that string gives the plain text back. Use it only on a response
  // that holds a tool's text: the result is dereferenced without a check, and std::get throws on
  // any other kind.
  static std::string text_of(const JsonRpcResponse& response) {
    const std::string_view escaped = std::get<ToolText>(*response.result).escaped;
    std::string quoted = "\"";
    quoted.append(escaped).append("\"");
    return json::parse(quoted).get<std::string>();
  }

  EngineHandle engine_ = assemble_engine();
};

// The server states its own protocol version and does not take up the client's: asking for
// 2099-01-01 gets the same bytes as sending no params. The newline that ends each message is part
// of the comparison.
TEST_F(RequestHandlerTest, AnswersInitializeWhateverVersionIsAsked) {
  const std::string expected =
      R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"tessaly-corvane-mcp","version":"1.0.0"}}})"
      "\n";
  EXPECT_EQ(reply("initialize"), expected);
  EXPECT_EQ(reply("initialize", json{{"protocolVersion", "2099-01-01"}}), expected);
}

// The list is compared as text, so the order of tools and keys counts as well as their content. A
// cursor changes nothing, as the whole list comes in one reply.
TEST_F(RequestHandlerTest, ListsTheSixToolsInTheirFixedForm) {
  const std::string expected = R"({"jsonrpc":"2.0","id":1,"result":)" +
                               tessaly::testing::test_data("tools_list_result.json") + "}\n";
  EXPECT_EQ(reply("tools/list"), expected);
  EXPECT_EQ(reply("tools/list", json{{"cursor", "x"}}), expected);
}

TEST_F(RequestHandlerTest, AnswersPingWithAnEmptyResultAndOtherMethodsWithNotFound) {
  EXPECT_EQ(reply("ping"), R"({"jsonrpc":"2.0","id":1,"result":{}})"
                           "\n");
  // Method names are matched exactly, case included, and the one asked for is repeated in the
  // message. A notification's name gets the same answer when it is handed over as a request.
  for (const std::string method :
       {"resources/list", "Initialize", "tools/List", "", "notifications/initialized"}) {
    EXPECT_EQ(reply(method),
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: )" +
                  method + "\"}}\n");
  }
}

TEST_F(RequestHandlerTest, EchoesTheIdAsGivenAndNullWhenAbsent) {
  // The id keeps its JSON type, be it number, string, null or array.
  for (const json& id : {json(7), json("seven"), json(nullptr), json(-1.5), json::array({1})}) {
    EXPECT_EQ(handle_request(engine_, {"2.0", id, "ping", {}, {}}).id, id);
  }
  // An absent id is answered with null as well, so the response's id does not show which of the
  // two the request had.
  EXPECT_EQ(handle_request(engine_, {"2.0", std::nullopt, "ping", {}, {}}).id, json(nullptr));
}

// The message ends with the tool name that was asked for. When params are absent, are no object,
// or hold no string under name, the name reads as empty and nothing follows the colon.
TEST_F(RequestHandlerTest, AnswersToolCallsWithoutAToolNameAsMethodNotFound) {
  struct Case {
    std::optional<json> params;
    std::string message;
  };
  const Case cases[] = {
      {std::nullopt, "Method not found: "},
      {json("corvane_status"), "Method not found: "},
      {json::array({"corvane_status"}), "Method not found: "},
      {json{{"name", 5}}, "Method not found: "},
      {json{{"arguments", json::object()}}, "Method not found: "},
      {json{{"name", "corvane_nope"}}, "Method not found: corvane_nope"},
      {json{{"name", "Corvane_Status"}}, "Method not found: Corvane_Status"},
  };
  for (const Case& c : cases) {
    const JsonRpcResponse response =
        handle_request(engine_, {"2.0", json(1), "tools/call", c.params, {}});
    // Fatal, since the error is dereferenced in the next lines.
    ASSERT_TRUE(response.error) << (c.params ? c.params->dump() : "no params");
    EXPECT_EQ(response.error->code, kMethodNotFound);
    EXPECT_EQ(response.error->message, c.message);
  }
}

// Most lines' params reach "tools/call" as text the decoder checked, the
// rest as a tree: both readings give the same reply. Errors echo the tool
// name and the workflow id taken, and the workflow list is the same while
// nothing runs, so equal replies show equal readings.
TEST_F(RequestHandlerTest, ReadsToolCallParamsFromTheirTextAsFromTheirTree) {
  for (
      const std::string_view params : {
          R"({"name":"corvane_run_workflow","arguments":{"workflow_id":"nope"}})",
          R"({"arguments":{"workflow_id":"nope"},"name":"corvane_run_workflow"})",
          R"( { "name" : "corvane_run_workflow" , "arguments" : { "workflow_id" : "nope" } } )",
          R"({"name":"corvane_run_workflow","arguments":{"workflow_id":5}})",
          R"({"name":"corvane_run_workflow","arguments":{"workflow_id":"a","workflow_id":"b"}})",
          R"({"name":"corvane_run_workflow","arguments":{"payload":{},"workflow_id":"nope"}})",
          R"({"name":"corvane_run_workflow","arguments":null})",
          R"({"name":"corvane_run_workflow","arguments":[1]})",
          R"({"name":"corvane_run_workflow"})",
          R"({"name":"corvane_run_workflow","name":"corvane_nope"})",
          // Arguments read for the tool named so far, then another named.
          R"({"name":"corvane_list_workflows","arguments":{"workflow_id":"nope"},"name":"corvane_run_workflow"})",
          R"({"name":"corvane_run_workflow","arguments":{"directory":"x"},"name":"corvane_organize_files"})",
          R"({"name":"corvane_run_workflow","arguments":{},"arguments":{"workflow_id":"b"}})",
          R"({"name":"corvane_run_workflow","extra":1,"arguments":{"workflow_id":"nope"}})",
          R"({"name":5,"arguments":{}})",
          R"({"arguments":{}})",
          R"({"name":"corvane_nope","arguments":{}})",
          R"({"name":"corvane_list_workflows","arguments":{"ignored":[1,{"a":null}]}})",
          R"({"name":"corvane_list_workflows","arguments":7})",
          R"({})",
          R"([])",
          R"("corvane_status")",
          R"(5)",
      }) {
    // Only text the quick reader takes is ever kept as text.
    ASSERT_TRUE(plain_json_prefix_length(params, kMaxJsonDepth)) << params;
    // The tree comes from the same text, and nlohmann keeps the last value of a repeated key. The
    // text reading has to let the last one win too: with workflow_id given as a and then b, the
    // error must name b.
    const std::string from_tree = reply("tools/call", json::parse(params));
    // The tree is left absent here, so the handler has only the text to read the params from.
    JsonRpcRequest request{"2.0", json(1), "tools/call", std::nullopt, params};
    EXPECT_EQ(encode_response(handle_request(engine_, request)), from_tree) << params;
  }

  // None of the replies above shows a payload, so one run that succeeds checks that it survives
  // the text reading, as the input of the first step.
  JsonRpcRequest run{
      "2.0", json(1), "tools/call", std::nullopt,
      R"({"name":"corvane_run_workflow","arguments":{"workflow_id":"recipe_kb1_corvane","payload":{"amount":7,"tags":["a"]}}})"};
  const json output = json::parse(text_of(handle_request(engine_, run)));
  EXPECT_EQ(output["workflow_id"], "recipe_kb1_corvane");
  EXPECT_EQ(output["steps"][0]["input_data"], (json{{"amount", 7}, {"tags", {"a"}}}));
}

// The default payload {"amount":1500} is used only when the member is missing. A null that was
// given is passed on as null, and a payload need not be an object.
TEST_F(RequestHandlerTest, RunsAWorkflowWithTheDefaultOrGivenPayload) {
  const json with_default =
      call("corvane_run_workflow", json{{"workflow_id", "recipe_kb1_corvane"}});
  EXPECT_EQ(with_default["workflow_id"], "recipe_kb1_corvane");
  EXPECT_EQ(with_default["steps"][0]["input_data"], (json{{"amount", 1500}}));

  const json with_null = call("corvane_run_workflow",
                              json{{"workflow_id", "recipe_kb1_corvane"}, {"payload", nullptr}});
  EXPECT_EQ(with_null["steps"][0]["input_data"], json(nullptr));

  // nlohmann reads {1, 2} as an array, because a braced list becomes an object only if its
  // elements are all pairs that start with a string.
  const json with_list = call("corvane_run_workflow",
                              json{{"workflow_id", "recipe_kb1_corvane"}, {"payload", {1, 2}}});
  EXPECT_EQ(with_list["steps"][0]["input_data"], json::array({1, 2}));
}

// A workflow id that is missing or no string, or arguments that are no object, all read as the
// empty id and end in the same error with empty quotes. The tool itself exists, so the code is
// kInternalError and not kMethodNotFound.
TEST_F(RequestHandlerTest, ReportsAFailedRunAsAnExecutionError) {
  const json not_found = {{"code", kInternalError},
                          {"message", "Execution error: Workflow '' not found"}};
  EXPECT_EQ(call("corvane_run_workflow"), not_found);
  EXPECT_EQ(call("corvane_run_workflow", json::object()), not_found);
  EXPECT_EQ(call("corvane_run_workflow", json{{"workflow_id", 42}}), not_found);
  // The id of a real workflow, but given as the arguments themselves, where it is not looked for.
  EXPECT_EQ(call("corvane_run_workflow", json("recipe_kb1_corvane")), not_found);
  EXPECT_EQ(
      call("corvane_run_workflow", json{{"workflow_id", "nope"}}),
      (json{{"code", kInternalError}, {"message", "Execution error: Workflow 'nope' not found"}}));
}

// An argument of the wrong type is treated like a missing one and does not fail the call.
TEST_F(RequestHandlerTest, GivesMissingOrMistypedArgumentsTheirDefaults) {
  EXPECT_EQ(call("corvane_trigger_webhook", json::object())["path"], "/webhook/inbound");
  EXPECT_EQ(call("corvane_trigger_webhook", json{{"path", 7}})["path"], "/webhook/inbound");
  // Each argument is read on its own, so a null body does not cost the path that was given.
  EXPECT_EQ(
      call("corvane_trigger_webhook", json{{"path", "/webhook/x"}, {"body", nullptr}})["path"],
      "/webhook/x");
  EXPECT_EQ(call("corvane_organize_files")["monitored_directory"], "Downloads");
  EXPECT_EQ(call("corvane_organize_files", json{{"directory", 5}})["monitored_directory"],
            "Downloads");
  // A directory name counts only under its key, not as a bare string or as a list element.
  EXPECT_EQ(call("corvane_organize_files", json("Desktop"))["monitored_directory"], "Downloads");
  EXPECT_EQ(call("corvane_organize_files", json::array({"Desktop"}))["monitored_directory"],
            "Downloads");
  EXPECT_EQ(call("corvane_organize_files", json{{"directory", "Desktop"}})["monitored_directory"],
            "Desktop");
  // Tools without arguments ignore whatever is passed.
  EXPECT_TRUE(call("corvane_status", json{{"anything", 1}}).contains("telemetry"));
}

TEST_F(RequestHandlerTest, RendersToolOutputAsTwoSpacePrettyJsonInRecordOrder) {
  // Works on the raw text, since call() parses the output and would lose the spacing and the key
  // order under test.
  const auto text = [&](const std::string& tool, json arguments = json::object()) {
    return text_of(handle_request(
        engine_,
        {"2.0", json(1), "tools/call", json{{"name", tool}, {"arguments", arguments}}, {}}));
  };
  EXPECT_TRUE(text("corvane_status")
                  .starts_with("{\n  \"telemetry\": {\n    \"active_workflows_count\": 5,"));
  EXPECT_TRUE(text("corvane_list_workflows").starts_with("[\n  {\n    \"id\": \""));
  const std::string run = text("corvane_run_workflow", {{"workflow_id", "recipe_kb1_corvane"}});
  EXPECT_TRUE(
      run.starts_with("{\n  \"workflow_id\": \"recipe_kb1_corvane\",\n  \"execution_id\": \"exec_"))
      << run;
  // The payload sits inside a step inside the steps array, which gives its members eight spaces of
  // indent.
  EXPECT_NE(run.find("\"input_data\": {\n        \"amount\": 1500\n      },"), std::string::npos)
      << run;
  EXPECT_NE(run.back(), '\n');

  const json recipes = json::parse(text("corvane_list_recipes"));
  EXPECT_EQ(recipes.size(), recipe_catalog().size());
  // Sorted keys would put app_code first, so an id in front shows that the record's own order was
  // kept.
  EXPECT_TRUE(text("corvane_list_recipes").starts_with("[\n  {\n    \"id\": \"recipe_"));
  // Free-form reports come out sorted.
  EXPECT_TRUE(text("corvane_organize_files").starts_with("{\n  \"files_processed\": "));
  EXPECT_TRUE(text("corvane_trigger_webhook").starts_with("{\n  \"event_id\": \"evt_"));
}

// A run made through tools/call has to be counted where later calls read it: in the telemetry
// total and in the counter of the workflow that ran, while the other workflows stay at 0.
// Expecting exactly 1 relies on the fixture's engine starting without any runs.
TEST_F(RequestHandlerTest, ShowsARunInLaterStatusAndListings) {
  call("corvane_run_workflow", json{{"workflow_id", "recipe_ka2_pellam"}});
  EXPECT_EQ(call("corvane_status")["telemetry"]["total_executions"], 1);
  for (const json& workflow : call("corvane_list_workflows")) {
    EXPECT_EQ(workflow["execution_count"], workflow["id"] == "recipe_ka2_pellam" ? 1 : 0);
  }
}

}  // namespace
}  // namespace tessaly::mcp
