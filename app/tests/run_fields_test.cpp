#include "engine/run_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/json_test_suite.h"

namespace tessaly {
namespace {

using nlohmann::json;

// The quick reading and the whole-document reading give the same fields.
void expect_agreement(std::string_view body) {
  const RunFields read = read_run_fields(body);
  const RunFields whole = read_run_fields_in_full(body);
  EXPECT_EQ(read.workflow_id, whole.workflow_id) << body;
  ASSERT_EQ(read.payload.has_value(), whole.payload.has_value()) << body;
  if (read.payload) {
    EXPECT_EQ(read.payload->dump(), whole.payload->dump()) << body;
    EXPECT_EQ(read.payload->type(), whole.payload->type()) << body;
  }
}

// Whether read_run_fields took the quick path: only the whole reading keeps
// the document.
bool read_quickly(std::string_view body) { return read_run_fields(body).document.is_null(); }

TEST(RunBody, ReadsTheUsualBodiesInOnePass) {
  for (const std::string_view body : {
           R"({"workflow_id":"recipe_kb1_corvane","payload":{"amount":3500}})",
           R"({"payload":{"amount":-1,"tags":["a",[],{}],"ok":true,"n":null},"workflow_id":"x"})",
           R"({"workflow_id":""})",
           R"({"payload":"text"})",
           R"({})",
           " \r\n\t{ \"workflow_id\" : \"w\" , \"payload\" : [ 1 , 2 ] } \n",
       }) {
    EXPECT_TRUE(read_quickly(body)) << body;
    expect_agreement(body);
  }
  const RunFields fields =
      read_run_fields(R"({"workflow_id":"recipe_kb1_corvane","payload":{"amount":3500}})");
  EXPECT_EQ(fields.workflow_id, "recipe_kb1_corvane");
  EXPECT_EQ(fields.payload, json({{"amount", 3500}}));
}

// Inside a larger text (the arguments in an MCP request's params), any value
// the plain reader takes gives the fields the whole reading gives, and ends
// where the value does.
TEST(RunBody, ReadsThePlainValueAtTheStartOfALargerText) {
  for (const std::string_view value : {
           R"({"workflow_id":"recipe_kb1_corvane","payload":{"amount":3500}})",
           R"({"payload":[1,{"a":null}]})",
           R"({"workflow_id":"w","extra":1})",
           R"({"workflow_id":7,"payload":{}})",
           R"({"payload":1,"payload":2})",
           R"([1,2])",
           R"("text")",
           R"(null)",
           R"({})",
       }) {
    const std::string text = std::string(value) + R"( ,"name":"x"})";
    std::size_t end = 0;
    auto read = std::make_optional<RunFields>();
    ASSERT_TRUE(read_plain_run_fields_prefix(text, end, *read)) << value;
    EXPECT_EQ(end, value.size()) << value;
    const RunFields whole = read_run_fields_in_full(value);
    EXPECT_EQ(read->workflow_id, whole.workflow_id) << value;
    EXPECT_EQ(read->payload, whole.payload) << value;
  }
  std::size_t end = 0;
  RunFields fields;
  EXPECT_FALSE(read_plain_run_fields_prefix(R"({"workflow_id":"caf\u00e9"})", end, fields));
  fields = RunFields();
  EXPECT_FALSE(read_plain_run_fields_prefix(R"({"payload":1.5})", end, fields));
}

TEST(RunBody, ReadsEveryOtherBodyWhole) {
  std::string deep = R"({"payload":)";
  deep.append(128, '[').append(128, ']').append("}");
  for (const std::string& body : std::vector<std::string>{
           // Other members, repeated members, ids the quick path does not read.
           R"({"workflow_id":"w","extra":1})",
           R"({"workflow_id":"a","workflow_id":"b"})",
           R"({"payload":1,"payload":2})",
           R"({"workflow_id":"caf\u00e9"})",
           R"({"workflow_id":7,"payload":{}})",
           // Payloads the quick reader leaves: fractions, escapes.
           R"({"payload":{"amount":12.5}})",
           R"({"payload":{"note":"a\"b"}})",
           // Not one object: other documents, faults, text after the object.
           R"([1])",
           R"({"payload":{}} x)",
           R"({"payload":})",
           "",
           "\xEF\xBB\xBF{\"payload\":{}}",
           // Deeper than the whole reading allows: the body counts as {}.
           deep,
       }) {
    EXPECT_FALSE(read_quickly(body)) << body;
    expect_agreement(body);
  }
  EXPECT_FALSE(read_run_fields(deep).payload.has_value());
  EXPECT_FALSE(read_run_fields(R"({"workflow_id":7})").workflow_id.has_value());
}

TEST(RunBody, AgreesWithTheWholeReadingOnEveryBodyOneEditAway) {
  using namespace std::literals;
  constexpr std::string_view kReplacements = "{}[]\",:\\ \t0-1e.ntu\x7f\xEF\x01\0"sv;
  for (const std::string_view base : {
           R"({"workflow_id":"w1","payload":{"a":[1,{"b":"c"}],"d":-5}})",
           R"({"payload":null,"workflow_id":"x"})",
       }) {
    testing::for_each_one_edit_away(base, kReplacements, expect_agreement);
  }
}

TEST(RunBody, AgreesWithTheWholeReadingOnTheJsonConformanceSuite) {
  // Each document as a body, and as the payload of one.
  const std::size_t documents = testing::for_each_suite_document([](const std::string& document) {
    expect_agreement(document);
    expect_agreement(R"({"workflow_id":"w","payload":)" + document + "}");
  });
  EXPECT_GT(documents, 300u);
}

}  // namespace
}  // namespace tessaly
