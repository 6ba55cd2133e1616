/*
 * Checks how workflows, nodes, execution results, recipes and webhook receipts turn into JSON.
 * Conversion to json gives sorted keys and conversion to ordered_json gives declaration order, and
 * those trees serve as the reference for the writers that go straight to text, append_compact and
 * append_pretty. The pretty helper runs one record through compact, indented and string-escaped
 * output, so the tests that call it cover all three. The later tests turn to step data that shares
 * values between steps, to bytes that are not UTF-8 and to receipts.
 */
#include "engine/record_json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>

#include "dispatcher/dispatch_receipt.h"
#include "engine/recipe_catalog.h"
#include "engine/records.h"

namespace tessaly {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

Workflow sample_workflow() {
  Workflow workflow;
  workflow.id = "wf";
  workflow.name = "Sample";
  workflow.description = "d";
  workflow.is_active = true;
  // Config built out of order: it must still come out sorted in both writings.
  json config = json::object();
  config["zeta"] = 1;
  config["alpha"] = "a";
  // Connections below name n2 although the workflow has only n1. That does not matter here,
  // because writing a workflow does not look nodes up.
  workflow.nodes.push_back({"n1", "Trigger", NodeType::WebhookTrigger, config, 120.0, 0.5});
  workflow.connections.push_back({"n1", "out", "n2", "in"});
  workflow.created_at = "2026-01-05T10:20:30+00:00";
  return workflow;
}

TEST(RecordJson, WorkflowValueTreeSortsKeysAndDirectWritingKeepsDeclarationOrder) {
  const Workflow workflow = sample_workflow();
  const std::string node =
      R"({"config":{"alpha":"a","zeta":1},"id":"n1","name":"Trigger","node_type":"WebhookTrigger","position_x":120.0,"position_y":0.5})";
  const std::string connection =
      R"({"from_node":"n1","from_port":"out","to_node":"n2","to_port":"in"})";
  EXPECT_EQ(
      json(workflow).dump(),
      R"({"connections":[)" + connection +
          R"(],"created_at":"2026-01-05T10:20:30+00:00","description":"d","execution_count":0,"id":"wf","is_active":true,"last_execution_utc":null,"name":"Sample","nodes":[)" +
          node + "]}");
  // Only the records' own members follow declaration order. The config is held as a plain json,
  // which sorts its keys, so alpha comes before zeta here too.
  EXPECT_EQ(
      ordered_json(workflow).dump(),
      R"({"id":"wf","name":"Sample","description":"d","is_active":true,"nodes":[{"id":"n1","name":"Trigger","node_type":"WebhookTrigger","config":{"alpha":"a","zeta":1},"position_x":120.0,"position_y":0.5}],"connections":[)" +
          connection +
          R"(],"created_at":"2026-01-05T10:20:30+00:00","execution_count":0,"last_execution_utc":null})");
}

TEST(RecordJson, EmptyListsCountersAndOptionalTimestamp) {
  Workflow workflow;
  workflow.id = "empty";
  const json sorted = workflow;
  EXPECT_EQ(sorted["nodes"].dump(), "[]");
  EXPECT_EQ(sorted["connections"].dump(), "[]");
  EXPECT_EQ(sorted["execution_count"].dump(), "0");
  // A missing timestamp is written as null and its key stays, so a reader of the JSON can count on
  // finding the member.
  EXPECT_TRUE(sorted.contains("last_execution_utc"));
  EXPECT_TRUE(sorted["last_execution_utc"].is_null());

  // The largest 64-bit value, 18446744073709551615, shows that the counter stays unsigned: as a
  // signed number it would read -1, and as a double it would lose its last digits.
  workflow.execution_count = std::numeric_limits<std::uint64_t>::max();
  workflow.last_execution_utc = "2026-01-05T10:20:30.125+00:00";
  const ordered_json direct = workflow;
  EXPECT_EQ(direct["execution_count"].dump(), "18446744073709551615");
  EXPECT_EQ(direct["last_execution_utc"], "2026-01-05T10:20:30.125+00:00");
}

TEST(RecordJson, FloatsUseShortestRoundTripFormAndNonFiniteBecomesNull) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers keep a trailing .0 so that they read back as floats. JSON has no form for
  // infinity or NaN, and nlohmann writes null for both.
  const Case cases[] = {{120.0, "120.0"},
                        {0.5, "0.5"},
                        {1000.0, "1000.0"},
                        {0.1, "0.1"},
                        {-3.25, "-3.25"},
                        {1e300, "1e+300"},
                        {std::numeric_limits<double>::infinity(), "null"},
                        {std::numeric_limits<double>::quiet_NaN(), "null"}};
  for (const auto& c : cases) {
    WorkflowNode node{"n", "n", NodeType::AiPrompt, nullptr, c.value, 0.0};
    // Comparing the written text also works for NaN, which is not equal even to itself.
    EXPECT_EQ(json(node)["position_x"].dump(), c.text) << c.value;
    EXPECT_EQ(ordered_json(node)["position_x"].dump(), c.text) << c.value;
  }
}

TEST(RecordJson, NonObjectConfigIsWrittenUnchanged) {
  // Only object keys are sorted. The array 3, 1, 2 has to keep its order, because position carries
  // meaning there.
  for (const json& config : {json(nullptr), json(42), json("text"), json::array({3, 1, 2})}) {
    WorkflowNode node{"n", "n", NodeType::Aggregator, config, 0.0, 0.0};
    EXPECT_EQ(json(node)["config"], config);
    EXPECT_EQ(ordered_json(node)["config"].dump(), config.dump());
  }
}

TEST(RecordJson, ExecutionResultInBothWritings) {
  ExecutionResult result;
  result.workflow_id = "wf";
  result.execution_id = "exec_0";
  result.total_latency_micros = 87;
  result.timestamp_utc = "t";
  // The keys go in as b, then a, and come out as a, then b in both writings, since step data is
  // held as a plain json.
  json input = json::object();
  input["b"] = 1;
  input["a"] = 2;
  result.steps.push_back(
      {"n1", "Step", "SUCCESS", 5, share_json(input), share_json({{"y", true}, {"x", nullptr}})});
  EXPECT_EQ(
      json(result).dump(),
      R"({"execution_id":"exec_0","steps":[{"input_data":{"a":2,"b":1},"latency_micros":5,"node_id":"n1","node_name":"Step","output_data":{"x":null,"y":true},"status":"SUCCESS"}],"success":true,"timestamp_utc":"t","total_latency_micros":87,"workflow_id":"wf"})");
  EXPECT_EQ(
      ordered_json(result).dump(),
      R"({"workflow_id":"wf","execution_id":"exec_0","success":true,"total_latency_micros":87,"steps":[{"node_id":"n1","node_name":"Step","status":"SUCCESS","latency_micros":5,"input_data":{"a":2,"b":1},"output_data":{"x":null,"y":true}}],"timestamp_utc":"t"})");
  // A shared pointer to a result is written as the result itself, and a list of such pointers as
  // an array of objects.
  const SharedExecutionResult shared = std::make_shared<const ExecutionResult>(result);
  EXPECT_EQ(json(shared), json(result));
  EXPECT_EQ(ordered_json(std::vector{shared}).dump(), "[" + ordered_json(result).dump() + "]");
  std::string history;
  // The same pointer twice has to give two full copies in the text, as JSON cannot refer back to
  // an earlier value.
  append_compact(history, std::vector{shared, shared});
  EXPECT_EQ(history, json(std::vector{shared, shared}).dump());
}

TEST(RecordJson, EveryNodeTypeIsWrittenByName) {
  // The names are part of the written format, so renaming an enumerator must not change the text
  // paired with it here.
  const std::pair<NodeType, const char*> kinds[] = {
      {NodeType::WebhookTrigger, "WebhookTrigger"},
      {NodeType::CronTrigger, "CronTrigger"},
      {NodeType::FileWatchTrigger, "FileWatchTrigger"},
      {NodeType::RouterFilter, "RouterFilter"},
      {NodeType::JsonTransform, "JsonTransform"},
      {NodeType::IteratorLoop, "IteratorLoop"},
      {NodeType::Aggregator, "Aggregator"},
      {NodeType::HttpAction, "HttpAction"},
      {NodeType::FileAction, "FileAction"},
      {NodeType::WhatsAppNotify, "WhatsAppNotify"},
      {NodeType::DatabaseDump, "DatabaseDump"},
      {NodeType::AiPrompt, "AiPrompt"}};
  for (const auto& [kind, name] : kinds) {
    EXPECT_EQ(json(WorkflowNode{"n", "n", kind, nullptr, 0, 0})["node_type"], name);
  }
}

// The pretty text in both forms: as text, and escaped as a string's inside
// (what the text of a JSON string holding the plain form reads).
template <typename Records>
std::string pretty(const Records& records) {
  std::string text;
  append_pretty(text, records);
  std::string content;
  append_pretty(content, records, JsonForm::StringContent);
  // nlohmann quotes the plain text as one JSON string, and dropping the first and last character
  // leaves the inside. A line break in the text, for example, becomes a backslash and an n. The
  // replace handler matters because dump otherwise throws on bytes that are not UTF-8.
  const std::string quoted = json(text).dump(-1, ' ', false, json::error_handler_t::replace);
  EXPECT_EQ(content, quoted.substr(1, quoted.size() - 2));
  // And the compact form with sorted keys, as the value tree writes it.
  std::string compact;
  append_compact(compact, records);
  EXPECT_EQ(compact, json(records).dump(-1, ' ', false, json::error_handler_t::replace));
  return text;
}

TEST(RecordJson, PrettyTextMatchesTheOrderedTreePrettyPrinted) {
  ExecutionResult result;
  result.workflow_id = "wf \"quoted\" \u00e9\u2713";
  result.execution_id = "exec_1";
  result.timestamp_utc = "t";
  // Mixes the cases where indentation can go wrong: objects in objects, an array with empty
  // containers in it, and a string whose line break must be escaped rather than written out.
  const json nested = {{"list", {1, 2.5, json::object(), json::array(), "x\ny"}},
                       {"deep", {{"b", {{"c", nullptr}}}, {"a", false}}}};
  result.steps.push_back({"n1", "One", "SUCCESS", 3, share_json(nested), share_json("scalar")});
  // Empty containers are written as {} and [] with no line break inside, unlike filled ones.
  result.steps.push_back(
      {"n2", "Two", "SUCCESS", 4, share_json(json::object()), share_json(json::array())});
  EXPECT_EQ(pretty(result), ordered_json(result).dump(2));

  // The default-built workflow adds empty strings, empty lists and a null timestamp next to a
  // filled record.
  const std::vector<Workflow> workflows = {sample_workflow(), Workflow{}};
  EXPECT_EQ(pretty(workflows), ordered_json(workflows).dump(2));

  const auto recipes = recipe_catalog();
  EXPECT_EQ(pretty(recipes), ordered_json(recipes).dump(2));

  EXPECT_EQ(pretty(std::vector<Workflow>{}), "[]");
}

// Step data that shares the value it passes on is written as the one tree
// it stands for, whichever place the passed-on key takes among the node's
// own members and however deep such values nest, and wherever a value
// comes again in the same result (text writers copy what they wrote).
TEST(RecordJson, SharedStepDataIsWrittenAsItsWholeTree) {
  // Own members refer to the node: its name and config members.
  const auto node = std::make_shared<const WorkflowNode>(
      WorkflowNode{"n", "Name \"q\" \u00e9", NodeType::JsonTransform,
                   json{{"aa", nullptr}, {"deep", {{"x", {1, 2}}}}}, 0, 0});
  const auto share = [](StepData data) {
    return std::make_shared<const StepData>(std::move(data));
  };
  // The 250 microseconds must appear as .000250, with leading zeros kept, in the text expected
  // below.
  const UtcTime noon = std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} +
                       std::chrono::hours{12} + std::chrono::microseconds{250};
  const SharedStepData payload = share_json({{"amount", 2500}, {"note", "a\"b"}});
  // The passed-on key payload falls between the own members b and z, so the writer has to merge it
  // into sorted order rather than put it first or last.
  const SharedStepData first = share(StepData(
      node, {{"z", std::int64_t{1}}, {"b", std::string_view(node->name)}}, "payload", payload));
  // Here the passed-on key zz sorts after the own members a and t.
  const SharedStepData last = share(StepData(node, {{"a", true}, {"t", noon}}, "zz", first));
  // Own members are given out of order, and the passed-on m belongs between deep and zz. Since
  // last holds first and first holds payload, this value nests three passed-on values deep.
  const SharedStepData second = share(StepData(
      node, {{"aa", &node->config.at("aa")}, {"zz", 2.5}, {"deep", &node->config.at("deep")}}, "m",
      last));
  // The passed-on value need not be an object: this one reads as data with 7, followed by k with
  // fixed.
  const SharedStepData scalar =
      share(StepData(node, {{"k", std::string_view("fixed")}}, "data", share_json(7)));

  ExecutionResult shared;
  shared.workflow_id = "wf";
  // The payload is written at the step's own depth as input and then again one level deeper inside
  // first, so a copy of the earlier indented text cannot be used there unchanged.
  shared.steps.push_back({"n1", "One", "SUCCESS", 1, payload, first});
  shared.steps.push_back({"n2", "Two", "SUCCESS", 2, first, last});
  shared.steps.push_back({"n3", "Three", "SUCCESS", 3, last, second});
  shared.steps.push_back({"n4", "Four", "SUCCESS", 4, second, scalar});
  // A value written again after others came between, and one written first
  // nested and then at a step's own depth.
  shared.steps.push_back({"n5", "Five", "SUCCESS", 5, payload, first});
  shared.steps.push_back({"n6", "Six", "SUCCESS", 6, last, last});
  // The same values as plain trees.
  ExecutionResult plain = shared;
  // Copying the result copied only the pointers. Each is replaced here by one to a tree built in
  // full, so plain shares no step data while shared stays as it was.
  for (StepResult& step : plain.steps) {
    step.input_data = share_json(step.input_data->value());
    step.output_data = share_json(step.output_data->value());
  }
  // Checks the built tree by itself first, since the comparisons below take it as their reference.
  EXPECT_EQ(
      second->value().dump(),
      R"({"aa":null,"deep":{"x":[1,2]},"m":{"a":true,"t":"2026-03-04T12:00:00.000250+00:00","zz":{"b":"Name \"q\" é","payload":{"amount":2500,"note":"a\"b"},"z":1}},"zz":2.5})")
      << "passed-on values nest as members";
  EXPECT_EQ(pretty(shared), ordered_json(plain).dump(2));
  EXPECT_EQ(json(shared), json(plain));
  EXPECT_EQ(ordered_json(shared).dump(), ordered_json(plain).dump());
}

TEST(RecordJson, PrettyTextReplacesBytesThatAreNotUtf8) {
  ExecutionResult result;
  result.workflow_id = "bad\xff";
  // One bad byte sits in a record field and another in step data, so both ways of writing strings
  // are covered.
  result.steps.push_back(
      {"n", "n", "SUCCESS", 0, share_json({{"raw", "x\xfey"}}), share_json(nullptr)});
  const std::string text = pretty(result);
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. The text around the bad byte
  // stays: x, the replacement, then y.
  EXPECT_NE(text.find("bad\xEF\xBF\xBD"), std::string::npos) << text;
  EXPECT_NE(text.find("x\xEF\xBF\xBDy"), std::string::npos) << text;
}

// The HUD writes a webhook receipt straight to text; the library's value
// tree of it is the reference.
TEST(RecordJson, WebhookReceiptTextMatchesTheLibrarysValueTree) {
  using workflow_engine::DispatchReceipt;
  // A route that is absent and one that is empty are separate cases: the first is written as null
  // and the second as an empty string. The last path is split after \x01 because c, a and f are
  // hex digits and would otherwise be read as part of the escape.
  for (const DispatchReceipt& receipt : {
           DispatchReceipt{"evt_0123456789abcdef0123456789abcdef", std::nullopt, "/webhook/x",
                           false},
           DispatchReceipt{"evt_1", "/webhook", "/webhook/payments?id=7", true},
           DispatchReceipt{"evt_2", "",
                           "/webhook/\"quoted\"\n\x01"
                           "caf\xC3\xA9",
                           false},
       }) {
    std::string text;
    append_compact(text, receipt);
    EXPECT_EQ(text, json(receipt).dump()) << receipt.path;
  }
  std::string text;
  append_compact(text, DispatchReceipt{"evt_3", std::nullopt, "/w", true});
  // The loop only shows that the two writers agree, so this pins the actual text. The latency and
  // the status appear although the receipt is built from just four values.
  EXPECT_EQ(text,
            R"({"event_id":"evt_3","execution_latency_ms":0.03,"matched_route":null,"path":"/w",)"
            R"("status":"dispatched","success":true})");
}

}  // namespace
}  // namespace tessaly
