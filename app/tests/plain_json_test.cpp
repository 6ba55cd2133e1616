/*
 * Holds the quick JSON reader to nlohmann's full one: it may decline a text by giving no value,
 * but whatever it takes must be the same tree. expect_agreement applies that rule to a single text
 * and also compares the building reader with the check that builds nothing. It is fed one-edit
 * variants and the conformance suite, while hand-picked lists fix which texts are taken and which
 * are left. A further test ties the budget's charge to json_tree_bytes.
 */
#include "text/plain_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/json_test_suite.h"
#include "text/json_document.h"
#include "text/json_tree_budget.h"
#include "text/json_tree_size.h"

namespace tessaly {
namespace {

using nlohmann::json;

// Equal values of equal types all the way down: nlohmann's own == takes an
// unsigned 1 and a signed 1 for the same number.
bool same_tree(const json& a, const json& b) {
  // With the sizes equal, looking up each key of a in b is enough: b has no room for an extra key.
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    for (auto member = a.begin(); member != a.end(); ++member) {
      const auto other = b.find(member.key());
      if (other == b.end() || !same_tree(member.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_tree(a[i], b[i])) return false;
    }
    return true;
  }
  // Only scalars of one type get here, so == has no number types to convert between.
  return a == b;
}

// Whatever the quick reader takes, nlohmann's reader reads as the same tree;
// and the check without building takes what the reader takes, ending where
// it ends.
void expect_agreement(std::string_view text) {
  // Compared only when both calls took a prefix.
  std::size_t end = 0;
  const auto prefix = read_plain_json_prefix(text, kMaxJsonDepth, end);
  const auto checked_length = plain_json_prefix_length(text, kMaxJsonDepth);
  EXPECT_EQ(checked_length.has_value(), prefix.has_value()) << "text: " << text;
  if (checked_length && prefix) {
    EXPECT_EQ(*checked_length, end) << "text: " << text;
  }

  // Declining is no failure, whatever the full reader would make of the text.
  const auto plain = read_plain_json(text, kMaxJsonDepth);
  if (!plain) return;
  // Without exceptions a refused text gives a discarded value, whose type matches no tree the
  // quick reader builds. A text that only the quick reader takes therefore fails the comparison
  // below and does not end the test with a throw.
  const json full = json::parse(text, nullptr, /*allow_exceptions=*/false);
  EXPECT_TRUE(same_tree(*plain, full))
      << "text: " << text << "\nquick: " << plain->dump() << "\nfull: " << full.dump();
}

TEST(PlainJson, ReadsTheDocumentsProgramsSendAsTheFullReaderDoes) {
  for (const std::string_view text : {
           R"({"workflow_id":"recipe_kb1_corvane","payload":{"amount":3500}})",
           R"({})",
           R"([])",
           " \t\r\n{ \"a\" : [ 1 , -2 , 0 , -0 , true , false , null , \"\" ] } \n",
           R"({"name":"corvane_run_workflow","arguments":{"workflow_id":"x","payload":{}}})",
           R"([[[[["deep"]]]]])",
           R"({"n":999999999999999999,"m":-999999999999999999})",
           R"({"k":1,"k":{"again":[2]}})",
           R"("just text")",
           "42",
       }) {
    const auto plain = read_plain_json(text, kMaxJsonDepth);
    ASSERT_TRUE(plain.has_value()) << text;
    EXPECT_TRUE(same_tree(*plain, json::parse(text))) << text;
  }
  const auto repeated = read_plain_json(R"({"k":1,"k":{"again":[2]}})", kMaxJsonDepth);
  EXPECT_EQ(repeated->dump(), R"({"k":{"again":[2]}})") << "a repeated key keeps its last value";
  EXPECT_TRUE(read_plain_json("7", kMaxJsonDepth)->is_number_unsigned());
  // is_number_integer() holds for unsigned numbers too; that negatives get the signed type is
  // shown by same_tree above, for example on -2.
  EXPECT_TRUE(read_plain_json("-7", kMaxJsonDepth)->is_number_integer());
}

// What the quick reader leaves to the full one: every fault, and the forms
// whose reading takes more than copying bytes.
TEST(PlainJson, LeavesEverythingElseToTheFullReader) {
  using namespace std::literals;
  // Several of these are valid JSON, such as the escapes, the fractions and the UTF-8 text, so no
  // value does not mean a faulty document. Whole numbers are taken up to 18 digits, as in the test
  // above, and left from 19, where a value can overflow 64 bits. The sv suffix keeps the NUL bytes
  // in the text; a plain literal would be cut at the first one.
  for (const std::string_view text : {
           ""sv,
           " "sv,
           R"({"a":"esc\"aped"})"sv,
           R"({"a":"\u0041"})"sv,
           "{\"a\":\"caf\xC3\xA9\"}"sv,
           "{\"a\":\"bad \xFF\"}"sv,
           "{\"a\":\"tab\there\"}"sv,
           R"({"a":1.5})"sv,
           R"({"a":1e3})"sv,
           R"({"a":1E3})"sv,
           R"({"a":1234567890123456789})"sv,
           R"({"a":01})"sv,
           R"({"a":-})"sv,
           R"({"a":+1})"sv,
           "\xEF\xBB\xBF{}"sv,
           "{}\0"sv,
           "{\"a\":1}\0{"sv,
           R"({"a":1} x)"sv,
           R"({"a":1,})"sv,
           R"([1,])"sv,
           R"({"a" 1})"sv,
           R"({a:1})"sv,
           R"(tru)"sv,
           R"(nul)"sv,
           R"(truex)"sv,
           R"({"a":[1,2})"sv,
           R"([1 2])"sv,
       }) {
    EXPECT_FALSE(read_plain_json(text, kMaxJsonDepth).has_value()) << text;
  }
  // Depth counts open containers, and the number inside adds none: [[[1]]] needs exactly 3.
  EXPECT_TRUE(read_plain_json("[[[1]]]", 3).has_value());
  EXPECT_FALSE(read_plain_json("[[[1]]]", 2).has_value()) << "deeper than allowed";
  // The prefix ends right after the last bracket, at 7, with the space and the x left unread.
  EXPECT_EQ(plain_json_prefix_length("[[[1]]] x", 3), 7u);
  EXPECT_FALSE(plain_json_prefix_length("[[[1]]]", 2).has_value()) << "deeper than allowed";
  // Reading this by recursion without a depth limit could exhaust the stack.
  EXPECT_FALSE(read_plain_json(std::string(100'000, '['), kMaxJsonDepth).has_value());
}

TEST(PlainJson, ChargesTheTreeItWouldBuildAndStopsWhenItDoesNotFit) {
  // The strings of 15 and 16 bytes lie on either side of what libstdc++ stores inside the string
  // object without a heap block.
  for (const std::string_view text : {
           R"(null)",
           R"("fifteen bytes!!")",
           R"("sixteen bytes!!!")",
           R"([[],{},[{}],{"":[]}])",
           R"({"a":1,"a key of more than fifteen bytes":[true,false,null,"x"],"b":{"c":[-1]}})",
       }) {
    // The expected cost is taken from the tree nlohmann builds, so the check is measured against
    // something other than itself.
    const std::size_t cost = json_tree_bytes(json::parse(text));
    TreeBudget enough(cost);
    EXPECT_EQ(plain_json_prefix_length(text, kMaxJsonDepth, enough), text.size()) << text;
    EXPECT_EQ(enough.spent(), cost) << text;
    // A budget equal to the cost is enough, and one byte less is not. fits() is checked as well
    // because a missing length alone could also mean a text the quick reader does not take.
    TreeBudget short_by_one(cost - 1);
    EXPECT_FALSE(plain_json_prefix_length(text, kMaxJsonDepth, short_by_one).has_value()) << text;
    EXPECT_FALSE(short_by_one.fits()) << text;
  }
}

// Every text one edit away from documents the quick reader takes: a byte
// dropped, or replaced by one that matters to a JSON reader.
TEST(PlainJson, AgreesWithTheFullReaderOnEveryTextOneEditAway) {
  using namespace std::literals;
  // NUL belongs in the set because nlohmann's reader takes it for the end of input, and \xEF
  // because it begins a byte-order mark.
  constexpr std::string_view kReplacements = "{}[]\",:\\ \t0-19e.Entu\x7f\xEF\x01\0"sv;
  for (const std::string_view base : {
           R"({"workflow_id":"recipe_kb1_corvane","payload":{"amount":3500,"list":[0,-1,true]}})",
           R"([null,{"":""},[],-0,"x"])",
       }) {
    testing::for_each_one_edit_away(base, kReplacements, expect_agreement);
  }
}

TEST(PlainJson, AgreesWithTheFullReaderOnTheJsonConformanceSuite) {
  std::size_t files = 0;
  std::size_t taken = 0;
  for (const auto& file : testing::json_suite_files()) {
    const std::string document = testing::read_file(file);
    expect_agreement(document);
    if (read_plain_json(document, kMaxJsonDepth)) ++taken;
    // In this suite the prefix n_ marks documents that a parser must refuse.
    if (file.filename().string().starts_with("n_")) {
      EXPECT_FALSE(parse_json_document(document).has_value()) << file;
    }
    ++files;
  }
  // These floors keep the test from passing when no suite files are found, or when the quick
  // reader declines everything and so has nothing to disagree about.
  EXPECT_GT(files, 300u);
  EXPECT_GT(taken, 20u) << "the quick reader takes the suite's plain documents";
}

}  // namespace
}  // namespace tessaly
