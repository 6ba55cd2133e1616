/*
 * Runs single workflow nodes through run_node and compares their JSON output. The helpers build a
 * node, wrap the input with share_json, take the output as a whole tree and mask its clock values,
 * so that most checks can use fixed text. The tests cover the output of every node kind listed in
 * the table, the router's comparison, and a chain of nodes in which each output is the next input.
 * That chain checks that reading a shared step output gives the same decision as reading its full
 * tree.
 */
#include "engine/node_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <vector>

#include "engine/records.h"

namespace tessaly {
namespace {

using nlohmann::json;

// Accepts a full date and time with no fraction or one of 3, 6 or 9 digits, and only the offset
// +00:00. So "12:00:00.123+00:00" fits as the time part, while ".12" or a final "Z" does not. The
// kind is tested first because get<std::string> throws on a value that is not text.
bool is_timestamp(const json& value) {
  static const std::regex shape(
      R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  return value.is_string() && std::regex_match(value.get<std::string>(), shape);
}

// Replaces the clock-dependent members so outputs can be compared whole.
json without_clock(json output) {
  for (const char* key : {"timestamp", "processed_at"}) {
    if (output.contains(key)) {
      // The shape is checked before the value is overwritten, so a malformed time still fails the
      // calling test.
      EXPECT_TRUE(is_timestamp(output[key])) << output[key];
      output[key] = "<now>";
    }
  }
  return output;
}

// The id and the two trailing zeros are the same for every node, so tests vary only the name, the
// kind and the config.
std::shared_ptr<const WorkflowNode> node_of(std::string name, NodeType kind, json config) {
  return std::make_shared<const WorkflowNode>(
      WorkflowNode{"id", std::move(name), kind, std::move(config), 0, 0});
}

// The name has a default because, of the kinds run here, the triggers are the ones expected to
// show it, as event_source.
json run(NodeType kind, json config, const json& input, const std::string& name = "Node Name") {
  return without_clock(run_node(node_of(name, kind, std::move(config)), share_json(input)).value());
}

TEST(NodeRunner, EveryKindProducesItsFixedShape) {
  const json input = {{"amount", 5000}};
  struct Case {
    NodeType kind;
    json config;
    const char* expected;
  };
  // A missing config, an empty one and one that is not an object all lead to the defaults. A
  // member that is present is copied whatever its kind: currency 978 stays a number, url stays an
  // array, and a null phone gives a null recipient instead of the default number. The router row
  // has neither field nor threshold, so it compares amount 5000 with 0.0 and matches.
  const Case cases[] = {
      {NodeType::WebhookTrigger, nullptr,
       R"({"event_source":"Node Name","payload":{"amount":5000},"timestamp":"<now>"})"},
      {NodeType::CronTrigger, json::object(),
       R"({"event_source":"Node Name","payload":{"amount":5000},"timestamp":"<now>"})"},
      {NodeType::FileWatchTrigger, json::object(),
       R"({"event_source":"Node Name","payload":{"amount":5000},"timestamp":"<now>"})"},
      {NodeType::RouterFilter, json::object(),
       R"({"data":{"amount":5000},"matched":true,"routed_to":"HIGH_PRIORITY"})"},
      {NodeType::JsonTransform, json::object(),
       R"({"currency":"INR","payload":{"amount":5000},"processed_at":"<now>","transformed":true})"},
      {NodeType::JsonTransform,
       {{"currency", 978}},
       R"({"currency":978,"payload":{"amount":5000},"processed_at":"<now>","transformed":true})"},
      {NodeType::IteratorLoop, json::object(),
       R"({"items_count":1,"iterator_mode":"atomic_batch","status":"completed"})"},
      {NodeType::Aggregator, json::object(),
       R"({"consolidated":true,"summary":"Consolidated Batch Execution Completed"})"},
      {NodeType::HttpAction, json::object(),
       R"({"dispatched_url":"http://127.0.0.1:8080/hook","http_status":200,"latency_ms":0.04})"},
      {NodeType::HttpAction,
       {{"url", {1, 2}}},
       R"({"dispatched_url":[1,2],"http_status":200,"latency_ms":0.04})"},
      {NodeType::FileAction, "not an object",
       R"({"bytes_written":1024,"file_action":"saved_to_disk","path":"D:/AutoVault/output.json"})"},
      {NodeType::FileAction,
       {{"path", "/tmp/x"}},
       R"({"bytes_written":1024,"file_action":"saved_to_disk","path":"/tmp/x"})"},
      {NodeType::WhatsAppNotify, json::object(),
       R"({"channel":"WhatsApp","recipient":"+919999999999","status":"QUEUED_SUB_MS"})"},
      {NodeType::WhatsAppNotify,
       {{"phone", nullptr}},
       R"({"channel":"WhatsApp","recipient":null,"status":"QUEUED_SUB_MS"})"},
      {NodeType::DatabaseDump, json::object(),
       R"({"backup_type":"encrypted_r2","duration_ms":1.2,"status":"SNAPSHOT_COMPLETED"})"},
      {NodeType::AiPrompt, json::object(),
       R"({"ai_engine":"Local Inference Core","completion":"Tessaly AI Decision: Approved","latency_ms":0.5})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(node_type_name(c.kind)) + " " + c.config.dump());
    // Comparing the dumped text also fixes the number format: 1024 written as a float would come
    // out as 1024.0.
    EXPECT_EQ(run(c.kind, c.config, input).dump(), c.expected);
  }
}

TEST(NodeRunner, TriggersCopyAnyInputAndNameTheirSource) {
  EXPECT_EQ(run(NodeType::WebhookTrigger, nullptr, "x", "Hook")["payload"], "x");
  EXPECT_EQ(run(NodeType::WebhookTrigger, nullptr, "x", "Hook")["event_source"], "Hook");
  EXPECT_TRUE(run(NodeType::CronTrigger, nullptr, nullptr)["payload"].is_null());
}

TEST(NodeRunner, RouterComparesTheNamedNumberWithTheThreshold) {
  struct Case {
    json config;
    json input;
    bool matched;
  };
  // The threshold is inclusive: 100 against 100 matches, 99.5 does not. Whatever is missing or of
  // the wrong kind counts as 0.0, and several rows are chosen so that a conversion would flip the
  // result. Text "100" read as a number would make amount 0 fail, text "5000" would pass 1000, and
  // true taken as 1 would pass 0.5.
  const Case cases[] = {
      {{{"field", "total"}, {"threshold", 100}}, {{"total", 100}}, true},
      {{{"field", "total"}, {"threshold", 100}}, {{"total", 99.5}}, false},
      {{{"field", "total"}, {"threshold", 100}}, {{"amount", 500}}, false},  // missing: 0.0
      {{{"field", 5}}, {{"amount", 1}}, true},                 // field not text: "amount"
      {{{"threshold", "100"}}, {{"amount", 0}}, true},         // threshold not a number: 0.0
      {{{"threshold", 1000.0}}, {{"amount", "5000"}}, false},  // value not a number: 0.0
      {{{"threshold", -1}}, "not an object", true},
      {{{"threshold", 0.5}}, {{"amount", true}}, false},  // booleans are not numbers
      {{{"field", "a.b"}, {"threshold", 1}}, {{"a", {{"b", 5}}}}, false},  // no path splitting
      {{{"threshold", 18446744073709551615u}}, {{"amount", -5}}, false},
      {json::object(), json::object(), true},  // all defaults: 0.0 >= 0.0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.dump() + " / " + c.input.dump());
    const json output = run(NodeType::RouterFilter, c.config, c.input);
    EXPECT_EQ(output["matched"], c.matched);
    EXPECT_EQ(output["routed_to"], c.matched ? "HIGH_PRIORITY" : "STANDARD_QUEUE");
    // The input is passed on unchanged whether or not it matched.
    EXPECT_EQ(output["data"], c.input);
  }
}

// The router after another node reads the members of that node's output
// exactly as it reads them in the output's whole tree: its own members of
// every kind (text, boolean, integer, float, config member, time) and the
// input it passed on.
TEST(NodeRunner, RouterReadsASharedInputAsItsWholeTree) {
  const auto trigger = node_of("Hook", NodeType::WebhookTrigger, nullptr);
  const auto router = node_of("Router", NodeType::RouterFilter, nullptr);
  const auto transform = node_of("Shape", NodeType::JsonTransform, {{"currency", 7}});
  const auto action = node_of("Send", NodeType::HttpAction, nullptr);
  for (const json& payload : {json(5), json(-1), json({{"amount", 9}}), json("7"), json(nullptr)}) {
    // The four steps are run once for each payload, and each output is kept behind a shared
    // pointer and handed to the next node as it is, without first being turned into plain JSON.
    const auto triggered = std::make_shared<const StepData>(run_node(trigger, share_json(payload)));
    const auto routed = std::make_shared<const StepData>(run_node(router, triggered));
    const auto transformed = std::make_shared<const StepData>(run_node(transform, routed));
    const auto sent = std::make_shared<const StepData>(run_node(action, transformed));
    // Not every output has each of these members. A missing one must count as 0.0 on both ways of
    // reading, so those combinations are checked too.
    for (const char* field : {"payload", "event_source", "amount", "data", "matched", "currency",
                              "http_status", "latency_ms", "timestamp"}) {
      // The two thresholds tell a number that was read from one that was missed. With payload 5,
      // the field "payload" reaches 5.0, while a missing value, taken as 0.0, passes only -2.0.
      for (const double threshold : {-2.0, 5.0}) {
        SCOPED_TRACE(payload.dump() + " " + field + " " + std::to_string(threshold));
        const auto reader =
            node_of("Check", NodeType::RouterFilter, {{"field", field}, {"threshold", threshold}});
        for (const SharedStepData& input :
             std::vector<SharedStepData>{triggered, routed, transformed, sent}) {
          // The left side reads the step output directly, the right side reads the tree built from
          // it by value(). Only their agreement is checked, not a fixed answer, and "matched" does
          // not depend on the clock of either run.
          EXPECT_EQ(run_node(reader, input).value()["matched"],
                    run_node(reader, share_json(input->value())).value()["matched"]);
        }
      }
    }
  }
}

TEST(NodeRunner, NumberKindsAreKept) {
  // nlohmann treats 200 and 200.0 as equal, so comparing values would not notice a change of kind;
  // the kind has to be asked for.
  EXPECT_TRUE(run(NodeType::HttpAction, nullptr, nullptr)["http_status"].is_number_integer());
  EXPECT_TRUE(run(NodeType::HttpAction, nullptr, nullptr)["latency_ms"].is_number_float());
  EXPECT_TRUE(run(NodeType::FileAction, nullptr, nullptr)["bytes_written"].is_number_integer());
  EXPECT_TRUE(run(NodeType::IteratorLoop, nullptr, nullptr)["items_count"].is_number_integer());
  EXPECT_TRUE(run(NodeType::DatabaseDump, nullptr, nullptr)["duration_ms"].is_number_float());
}

}  // namespace
}  // namespace tessaly
