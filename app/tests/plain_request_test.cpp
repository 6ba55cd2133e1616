#include "mcp/plain_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcp/request_decoder.h"
#include "support/json_test_suite.h"
#include "support/request_description.h"

namespace tessaly::mcp {
namespace {

// Whenever the plain reader takes a line, the full reader decodes it the same.
void expect_agreement(std::string_view line) {
  const auto plain = decode_plain_request(line);
  if (!plain) return;
  const auto full = decode_request_in_full(line);
  ASSERT_TRUE(full.ok()) << "plain took a line the full reader refuses: " << line << "\n"
                         << full.error().message;
  EXPECT_EQ(describe_request(*plain), describe_request(full.value())) << line;
}

TEST(PlainRequest, TakesTheLinesClientsSendAndDecodesThemAsTheFullReader) {
  for (
      const std::string_view line : {
          R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
          R"({"jsonrpc":"2.0","id":0,"method":"tools/list","params":{}})",
          R"({"jsonrpc":"2.0","id":12,"method":"tools/call","params":{"name":"corvane_run_workflow","arguments":{"workflow_id":"recipe_kb1_corvane","payload":{"amount":1500,"note":"caf\u00e9 \"q\""}}}})",
          R"({"method":"m","params":[1,2.5,-3e2,true,false,null],"id":"req-7","jsonrpc":"2.0"})",
          R"({"jsonrpc":"2.0","id":1,"method":"m","params":["\\","\\\"]",0.5,"\\\\\"}"]})",
          R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
          R"({"jsonrpc":"2.0","id":null,"method":"m"})",
          R"({"jsonrpc":"2.0","id":-42,"method":"m","params":null})",
          R"({"jsonrpc":"2.0","id":-0,"method":"m","params":"text"})",
          R"({"jsonrpc":"2.0","id":999999999999999999,"method":"m","params":0})",
          " \t{ \"jsonrpc\" : \"2.0\" ,\r\n\"id\" : 3 , \"method\" : \"m\" } \r",
      }) {
    EXPECT_TRUE(decode_plain_request(line).has_value()) << line;
    expect_agreement(line);
  }
  // Params nested as deep as the full reader allows (one level deeper is
  // left to it, below).
  std::string deepest = R"({"jsonrpc":"2.0","method":"m","params":)";
  deepest.append(63, '[').append(63, ']').append("}");
  EXPECT_TRUE(decode_plain_request(deepest).has_value());
  expect_agreement(deepest);
}

TEST(PlainRequest, LeavesEverythingElseToTheFullReader) {
  std::string deep_params = R"({"jsonrpc":"2.0","method":"m","params":)";
  deep_params.append(64, '[').append(64, ']').append("}");
  for (const std::string& line : std::vector<std::string>{
           // Shapes it does not read: unknown or repeated members, the array form.
           R"({"jsonrpc":"2.0","method":"m","extra":1})",
           R"({"jsonrpc":"2.0","method":"m","method":"n"})",
           R"({"jsonrpc":"2.0","method":"m","id":1,"id":2})",
           R"(["2.0",1,"m",null])",
           // Escapes and text beyond printable ASCII in names and strings.
           R"({"jsonrpc":"2.0","method":"\u0070ing"})",
           R"({"jsonr\u0070c":"2.0","method":"m"})",
           "{\"jsonrpc\":\"2.0\",\"method\":\"caf\xC3\xA9\"}",
           R"({"jsonrpc":"2.0","id":"a\"b","method":"m"})",
           // Ids it does not read: fractions, exponents, leading zeros, 19 digits, containers.
           R"({"jsonrpc":"2.0","id":1.5,"method":"m"})",
           R"({"jsonrpc":"2.0","id":1e3,"method":"m"})",
           R"({"jsonrpc":"2.0","id":01,"method":"m"})",
           R"({"jsonrpc":"2.0","id":1234567890123456789,"method":"m"})",
           R"({"jsonrpc":"2.0","id":[1],"method":"m"})",
           R"({"jsonrpc":"2.0","id":nullx,"method":"m"})",
           R"({"jsonrpc":"2.0","id":-,"method":"m"})",
           // Faults, which only the full reader describes.
           R"({"jsonrpc":"2.0"})",
           R"({"method":"m"})",
           R"({"jsonrpc":"2.0","method":"m"} x)",
           R"({"jsonrpc":"2.0","method":"m",})",
           R"({"jsonrpc":"2.0","method":"m","params":{"a":}})",
           R"({"jsonrpc":"2.0","method":"m","params":tru})",
           R"({"jsonrpc":"2.0","method":"m","params":"open})",
           R"({"jsonrpc":"2.0","method":"m","params":"\)",
           R"({"jsonrpc":2,"method":"m"})",
           // The reader would skip a byte-order mark before a value; the line may not hold one.
           "{\"jsonrpc\":\"2.0\",\"method\":\"m\",\"params\":\xEF\xBB\xBF{}}",
           "\xEF\xBB\xBF{\"jsonrpc\":\"2.0\",\"method\":\"m\"}",
           // Nesting the full reader limits.
           deep_params,
           "",
       }) {
    EXPECT_FALSE(decode_plain_request(line).has_value()) << line;
  }
}

// Every line one edit away from a request the plain reader takes: a byte
// dropped, or replaced by one that matters to a JSON reader.
TEST(PlainRequest, AgreesWithTheFullReaderOnEveryLineOneEditAway) {
  using namespace std::literals;
  // NUL too: nlohmann's reader takes it for the end of input.
  constexpr std::string_view kReplacements = "{}[]\",:\\ \t0-1e.ntu\x7f\xEF\x01\0"sv;
  for (
      const std::string_view base : {
          R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"a":[1,{"b":"c"}],"d":-0.5}})",
          R"({"id":"x","method":"m","jsonrpc":"2.0","params":null})",
          R"({"jsonrpc":"2.0","id":null,"method":"m","params":"s\"t"})",
          // Runs of reverse solidi before quotation marks, in params read whole.
          R"({"jsonrpc":"2.0","id":1,"method":"m","params":["\\","\\\"",0.5,"\\\\\""]})",
      }) {
    testing::for_each_one_edit_away(base, kReplacements, expect_agreement);
  }
}

TEST(PlainRequest, AgreesWithTheFullReaderOnTheJsonConformanceSuite) {
  // Each document as it stands, and as the params of a request.
  const std::size_t documents = testing::for_each_suite_document([](const std::string& document) {
    expect_agreement(document);
    expect_agreement(R"({"jsonrpc":"2.0","id":1,"method":"m","params":)" + document + "}");
  });
  EXPECT_GT(documents, 300u);
}

}  // namespace
}  // namespace tessaly::mcp
