/*
 * Exercises the decoding of one line of text into a JSON-RPC request: the object and array forms,
 * the wording and column of errors, the nesting limit, and the budget for the trees built from id
 * and params. The table tests go through decoded(), which flattens an outcome into one string for
 * expect_cases to compare. The budget test also calls the plain reader and the full reader
 * directly, to hold them to the same limit as decode_request. The last tests feed in files of a
 * JSON test suite, chosen by name prefix.
 */
#include "mcp/request_decoder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mcp/line_reader.h"
#include "mcp/plain_request.h"
#include "support/json_test_suite.h"
#include "text/json_tree_size.h"

namespace tessaly::mcp {
namespace {

using nlohmann::json;

// "jsonrpc|id|method|params" with absent parts shown as "-", or "error: ...".
std::string decoded(std::string_view line) {
  const auto request = decode_request(line);
  if (!request.ok()) return "error: " + request.error().message;
  JsonRpcRequest r = request.value();
  // A request can hold its params as checked text or as a tree. Taking them yields a tree either
  // way, so the tables need not tell the two apart.
  const auto params = r.take_params();
  // An absent id prints as - and a null id as null, which keeps a notification apart from a
  // request with a null id. The id is dumped as JSON, so the string x shows with its quotes, while
  // the method is printed bare.
  return r.jsonrpc + "|" + (r.id ? r.id->dump() : "-") + "|" + r.method + "|" +
         (params ? params->dump() : "-");
}

// Both views point at string literals in the tables below, so they stay valid for as long as the
// cases do.
struct Case {
  std::string_view line;
  std::string_view expected;
};

// The check is not fatal and prints the line, so one run reports all failing rows of a table.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(decoded(c.line), c.expected) << "line: " << c.line;
  }
}

TEST(RequestDecoder, ReadsTheObjectForm) {
  expect_cases({
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "2.0|1|tools/list|-"},
      {R"({"method":"m","params":{"b":1,"a":[true]},"id":"x","jsonrpc":"2.0"})",
       R"(2.0|"x"|m|{"a":[true],"b":1})"},
      // A null id is an id; a missing one makes a notification.
      {R"({"jsonrpc":"2.0","id":null,"method":"m"})", "2.0|null|m|-"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
       "2.0|-|notifications/initialized|-"},
      // Null params count as absent.
      {R"({"jsonrpc":"2.0","id":1,"method":"m","params":null})", "2.0|1|m|-"},
      {R"({"jsonrpc":"2.0","id":-7,"method":"m","params":"text"})", R"(2.0|-7|m|"text")"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"m","params":[1,[2]]})", "2.0|1.5|m|[1,[2]]"},
      {R"({"jsonrpc":"2.0","id":{"k":[1,{}]},"method":"m"})", R"(2.0|{"k":[1,{}]}|m|-)"},
      // The version is not examined.
      {R"({"jsonrpc":"1.0","id":1,"method":"m"})", "1.0|1|m|-"},
      // Unknown members are skipped whatever they hold, repeated or not.
      {R"({"x":[[[{"deep":true}]]],"jsonrpc":"2.0","x":null,"method":"m","y":{"":-0.5}})",
       "2.0|-|m|-"},
      // Member names are compared after unescaping.
      {R"({"jsonr\u0070c":"2.0","method":"\u00e9t\u00e9"})", "2.0|-|\u00e9t\u00e9|-"},
      // A repeated key inside params keeps its last value.
      {R"({"jsonrpc":"2.0","method":"m","params":{"a":1,"a":2}})", R"(2.0|-|m|{"a":2})"},
      {" \t{\"jsonrpc\":\"2.0\",\"method\":\"m\"}\r ", "2.0|-|m|-"},
  });
}

// The positions stand for jsonrpc, id, method and params. A null in the last place still counts as
// absent params, and it has to be written out, since an array of fewer than four elements is
// refused.
TEST(RequestDecoder, ReadsTheArrayFormByPosition) {
  expect_cases({
      {R"(["2.0", 1, "tools/list", null])", "2.0|1|tools/list|-"},
      // The id is always present in the array form, null included.
      {R"(["2.0",null,"m",{"a":1}])", R"(2.0|null|m|{"a":1})"},
      {R"(["2.0",[],"m",[[]]])", "2.0|[]|m|[[]]"},
  });
}

// Columns count from 1. A missing field is placed at the closing brace, a repeated one at the
// colon after its second name. A map or list of the wrong type is placed at its opening bracket,
// but a number, null or boolean at the character after it, or at its own last character if the
// line ends there: in {"jsonrpc":1, the 1 stands in column 12 and the fault in 13, while a bare 5
// is faulted in column 1.
TEST(RequestDecoder, NamesMemberFaultsWithTheirPosition) {
  expect_cases({
      {"{}", "error: missing field `jsonrpc` at line 1 column 2"},
      {R"({"method":"m"})", "error: missing field `jsonrpc` at line 1 column 14"},
      {R"({"jsonrpc":"2.0"})", "error: missing field `method` at line 1 column 17"},
      {R"({"jsonrpc":"2.0","method":"a","method":"b"})",
       "error: duplicate field `method` at line 1 column 39"},
      {R"({"jsonrpc":"2.0","params":null,"params":null,"method":"a"})",
       "error: duplicate field `params` at line 1 column 40"},
      {R"({"jsonrpc":"2.0","id":1,"id":2,"method":"a"})",
       "error: duplicate field `id` at line 1 column 29"},
      {R"({"jsonrpc":{},"method":"a"})",
       "error: invalid type: map, expected a string at line 1 column 12"},
      {R"({"jsonrpc":"2.0","method":[]})",
       "error: invalid type: sequence, expected a string at line 1 column 27"},
      {R"({"jsonrpc":1,"method":"a"})",
       "error: invalid type: integer `1`, expected a string at line 1 column 13"},
      {R"({"jsonrpc":"2.0","method":null})",
       "error: invalid type: null, expected a string at line 1 column 31"},
      {R"({"jsonrpc":"2.0","method":true})",
       "error: invalid type: boolean `true`, expected a string at line 1 column 31"},
      {R"({"jsonrpc":-2.5,"method":"m"})",
       "error: invalid type: floating point `-2.5`, expected a string at line 1 column 16"},
      // A batch fails on its first element.
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
       "error: invalid type: map, expected a string at line 1 column 2"},
      {"[]",
       "error: invalid length 0, expected struct JsonRpcRequest with 4 elements at line 1 column "
       "2"},
      {R"(["2.0",1,"tools/list"])",
       "error: invalid length 3, expected struct JsonRpcRequest with 4 elements at line 1 column "
       "22"},
      {R"(["2.0",1,"tools/list",null,5])", "error: trailing characters at line 1 column 28"},
      {R"(["2.0",1,"tools/list",null,{"a":1}])", "error: trailing characters at line 1 column 28"},
      {R"(["2.0",1,2,null])",
       "error: invalid type: integer `2`, expected a string at line 1 column 11"},
      {"5", "error: invalid type: integer `5`, expected struct JsonRpcRequest at line 1 column 1"},
      {R"("hi")",
       R"(error: invalid type: string "hi", expected struct JsonRpcRequest at line 1 column 4)"},
      {"null", "error: invalid type: null, expected struct JsonRpcRequest at line 1 column 4"},
      {"false",
       "error: invalid type: boolean `false`, expected struct JsonRpcRequest at line 1 column 5"},
  });
}

// A line that breaks off is placed at its last byte, and the text names what was being read:
// {"jsonrpc" ends inside an object, while {"jsonrpc": still waits for a value. A word that begins
// like null, true or false fails at the first letter that departs from it, so "not json" is
// faulted in column 2, but "hello", which begins like none of them, in column 1.
TEST(RequestDecoder, DescribesSyntaxFaultsByWhatTheLineHolds) {
  expect_cases({
      {R"({"jsonrpc":"2.0","method":"a"}{})", "error: trailing characters at line 1 column 31"},
      {R"({"jsonrpc":"2.0","method":"a"} x)", "error: trailing characters at line 1 column 32"},
      {R"({"jsonrpc":"2.0")", "error: EOF while parsing an object at line 1 column 16"},
      {R"({"jsonrpc")", "error: EOF while parsing an object at line 1 column 10"},
      {R"({"jsonrpc":)", "error: EOF while parsing a value at line 1 column 11"},
      {R"({"jsonrpc":"2.0",)", "error: EOF while parsing a value at line 1 column 17"},
      {R"({"jsonrpc":"2.)", "error: EOF while parsing a string at line 1 column 14"},
      {"[", "error: EOF while parsing a list at line 1 column 1"},
      {R"(["2.0",1)", "error: EOF while parsing a list at line 1 column 8"},
      {"{1:2}", "error: key must be a string at line 1 column 2"},
      {R"({"jsonrpc":"2.0",method:"m"})", "error: key must be a string at line 1 column 18"},
      {R"({"jsonrpc" "2.0"})", "error: expected `:` at line 1 column 12"},
      {R"({"jsonrpc":"2.0" "method":"a"})", "error: expected `,` or `}` at line 1 column 18"},
      {R"({"jsonrpc":"2.0","method":"a","params":[1 2]})",
       "error: expected `,` or `]` at line 1 column 43"},
      {R"({"jsonrpc":"2.0",})", "error: trailing comma at line 1 column 18"},
      {R"({"jsonrpc":"2.0","method":"a","params":[1,2,]})",
       "error: trailing comma at line 1 column 45"},
      {"not json", "error: expected ident at line 1 column 2"},
      {"hello", "error: expected value at line 1 column 1"},
      {R"({"jsonrpc":})", "error: expected value at line 1 column 12"},
      {R"({"jsonrpc":"2.0","method":"m","x":tru})", "error: expected ident at line 1 column 38"},
      {R"({"jsonrpc":"2.0","id":-,"method":"m"})", "error: invalid number at line 1 column 24"},
      {R"({"jsonrpc":"2.0","id":01,"method":"m"})", "error: invalid number at line 1 column 24"},
      {R"({"jsonrpc":"2.0","method":"m","id":1e999})",
       "error: number out of range at line 1 column 40"},
      {R"({"jsonrpc":"2.0","id":"\q","method":"m"})", "error: invalid escape at line 1 column 25"},
      {"{\"jsonrpc\":\"2\x01\"}",
       "error: control character (\\u0000-\\u001F) found while parsing a string at line 1 column "
       "14"},
      // nlohmann would skip a byte-order mark; a message line may not start with one.
      {"\xEF\xBB\xBF{\"jsonrpc\":\"2.0\",\"method\":\"m\"}",
       "error: expected value at line 1 column 1"},
  });
}

// `levels` arrays nested inside params: [[...]].
std::string request_with_params_depth(std::size_t levels) {
  return R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":)" + std::string(levels, '[') +
         std::string(levels, ']') + "}";
}

// The request object takes up one level itself, so params may add kMaxRequestNesting - 1 levels of
// their own, and one more is refused.
TEST(RequestDecoder, LimitsNestingInsideIdAndParamsTo127LevelsWithTheRequest) {
  EXPECT_TRUE(decode_request(request_with_params_depth(kMaxRequestNesting - 1)).ok());

  const std::string too_deep = request_with_params_depth(kMaxRequestNesting);
  const auto request = decode_request(too_deep);
  ASSERT_FALSE(request.ok());
  // The fault lies at the bracket that opens level 128.
  const std::size_t opening = too_deep.find('[') + kMaxRequestNesting;
  // find() counts from 0 and columns from 1. The first bracket is therefore in column find + 1,
  // and the bracket numbered kMaxRequestNesting in column find + kMaxRequestNesting.
  EXPECT_EQ(request.error().message,
            "recursion limit exceeded at line 1 column " + std::to_string(opening));

  const std::string deep_id = R"({"jsonrpc":"2.0","method":"m","id":)" + std::string(200, '[') +
                              std::string(200, ']') + "}";
  // The id is held to the limit as well; only the start of the message is compared, which leaves
  // out the column.
  EXPECT_TRUE(decoded(deep_id).starts_with("error: recursion limit exceeded"));

  // Skipped members are not built, so they are not limited.
  const std::string deep_skipped = R"({"jsonrpc":"2.0","method":"m","x":)" +
                                   std::string(1000, '[') + std::string(1000, ']') + "}";
  EXPECT_EQ(decoded(deep_skipped), "2.0|-|m|-");
}

// What decoding `line` charges to its tree budget: the trees of its id and
// params, each as it is built.
std::size_t request_tree_cost(std::string_view line) {
  const json request = json::parse(line);
  // In the array form position 1 is the id and position 3 the params.
  if (request.is_array()) return json_tree_bytes(request[1]) + json_tree_bytes(request[3]);
  std::size_t cost = 0;
  for (const char* name : {"id", "params"}) {
    // operator[] on a const json requires the key to exist, so contains() is asked first. A member
    // that is present but null is still counted.
    if (request.contains(name)) cost += json_tree_bytes(request[name]);
  }
  return cost;
}

// Checks that the computed cost is the exact border: with a budget of that size decode_request and
// the full reader accept the line, and with one byte less they refuse it with kLineTooLong.
TEST(RequestDecoder, RefusesALineWhoseTreesPassTheBudgetAsTooLong) {
  for (
      const std::string_view line : {
          // Lines the plain reader takes, params before id or after.
          R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"corvane_run_workflow","arguments":{"workflow_id":"recipe_kb1_corvane","payload":{"items":[{},{},[],"a string longer than fifteen"]}}}})",
          R"({"params":[1,2,3],"method":"m","id":"an id longer than fifteen bytes","jsonrpc":"2.0"})",
          R"({"jsonrpc":"2.0","id":null,"method":"m","params":null})",
          // Params it reads with nlohmann's reader.
          R"({"jsonrpc":"2.0","id":7,"method":"m","params":{"a":1.5,"b":"été"}})",
          // Lines for the full reader alone; a skipped member costs nothing.
          R"({"jsonrpc":"2.0","id":{"k":[1,{}]},"method":"m","params":[]})",
          R"({"jsonrpc":"2.0","method":"m","x":[{},{},{}],"params":{"a":[]}})",
          R"(["2.0",[1],"m",{"a":[]}])",
      }) {
    // Lines added to this list need an id or params. With neither, the cost is 0 and cost - 1
    // wraps round to the largest size_t, which is no limit at all.
    const std::size_t cost = request_tree_cost(line);
    // The plain reader gives an empty result both for a line it does not handle and for one over
    // the budget. Its answer under the default budget is therefore noted first, and the exact cost
    // must not change it.
    const bool plain = decode_plain_request(line).has_value();
    EXPECT_TRUE(decode_request(line, cost).ok()) << line;
    EXPECT_TRUE(decode_request_in_full(line, cost).ok()) << line;
    EXPECT_EQ(decode_plain_request(line, cost).has_value(), plain) << line;
    for (const auto& refused :
         {decode_request(line, cost - 1), decode_request_in_full(line, cost - 1)}) {
      ASSERT_FALSE(refused.ok()) << line;
      EXPECT_EQ(refused.error().message, kLineTooLong) << line;
    }
    EXPECT_FALSE(decode_plain_request(line, cost - 1).has_value()) << line;
  }
  // Refused where the budget runs out, before the rest of the line is read.
  std::string unfinished = R"({"jsonrpc":"2.0","id":1,"method":"m","params":[)";
  // The line has no closing brackets, so a reader that went on to its end would report a syntax
  // fault. Getting kLineTooLong shows that the budget is charged while the objects are built, 1000
  // of them being far more than 10'000 bytes can hold.
  for (int i = 0; i < 1000; ++i) unfinished += "{},";
  EXPECT_EQ(decode_request(unfinished, 10'000).error().message, kLineTooLong);
}

// A line of `item`s as the payload of a run, `bytes` long in all.
std::string run_line_of(std::string_view item, std::size_t bytes) {
  const std::string head =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"corvane_run_workflow","arguments":{"workflow_id":"recipe_kb1_corvane","payload":{"items":[)";
  const std::string tail = "]}}}}";
  // The first item goes in without a comma; more follow, each behind a comma, while the line with
  // its tail still fits. The result may thus fall short of `bytes` by up to the length of one
  // item, 2 bytes for {}. If head, one item and tail are already longer than `bytes`, the line is
  // longer too.
  std::string line = head;
  line += item;
  while (line.size() + 1 + item.size() + tail.size() <= bytes) (line += ',') += item;
  return line + tail;
}

// Passes no budget, so the default one is measured here against the longest line. What counts is
// the size of the trees rather than of the text, which is why a shorter line of tiny objects is
// refused where a longer one of strings passes.
TEST(RequestDecoder, TakesLongLinesOfLargeValuesAndRefusesLinesOfManySmallOnes) {
  // Strings of 32 bytes and numbers of 8 digits fit at the longest line.
  for (const std::string_view item : {R"("a string of thirty-two bytes....")", "12345678"}) {
    const std::string line = run_line_of(item, kMaxLineBytes);
    EXPECT_TRUE(decode_request(line).ok()) << item;
  }
  // Empty objects do not fit in 3 MiB: some 100 bytes of tree for each 3 of
  // text.
  const auto request = decode_request(run_line_of("{}", 3 * 1024 * 1024));
  ASSERT_FALSE(request.ok());
  EXPECT_EQ(request.error().message, kLineTooLong);
}

// Tells by its opening words whether a description faults the shape of a request rather than the
// JSON itself. Text after a complete request is also reported as trailing characters, so the
// answer means something only for input known to be well-formed.
bool is_member_fault(std::string_view description) {
  for (const std::string_view start : {"missing field", "duplicate field", "invalid type:",
                                       "invalid length", "recursion limit exceeded"}) {
    if (description.starts_with(start)) return true;
  }
  // A fifth element of the array form.
  return description.starts_with("trailing characters");
}

// The y_ files of the suite hold JSON that a parser must accept, but none of them is a request.
// Each one has to be refused for its shape; a syntax error here would mean that valid JSON was
// misread.
TEST(RequestDecoder, ReadsWellFormedJsonAndFaultsOnlyOnTheRequestShape) {
  const auto files = testing::json_suite_files("y_");
  // The lower bound keeps the loop from passing without checking anything when the suite's files
  // are not found.
  ASSERT_GT(files.size(), 90u);
  for (const auto& file : files) {
    const auto request = decode_request(testing::read_file(file));
    ASSERT_FALSE(request.ok()) << file.filename();
    EXPECT_TRUE(is_member_fault(request.error().message))
        << file.filename() << ": " << request.error().message;
  }
}

TEST(RequestDecoder, RejectsMalformedJsonWithADescription) {
  const auto files = testing::json_suite_files("n_");
  ASSERT_GT(files.size(), 180u);
  for (const auto& file : files) {
    const auto request = decode_request(testing::read_file(file));
    ASSERT_FALSE(request.ok()) << file.filename();
    EXPECT_NE(request.error().message.find(" at line 1 column "), std::string::npos)
        << file.filename() << ": " << request.error().message;
  }
}

// The i_ files hold text that the suite lets parsers accept or refuse, so the error message is not
// looked at.
TEST(RequestDecoder, ReadsBorderlineJsonWithoutCrashing) {
  const auto files = testing::json_suite_files("i_");
  ASSERT_GT(files.size(), 30u);
  for (const auto& file : files) {
    // Any outcome will do (none of these is a request); reading must not crash.
    const auto request = decode_request(testing::read_file(file));
    EXPECT_FALSE(request.ok()) << file.filename();
  }
}

}  // namespace
}  // namespace tessaly::mcp
