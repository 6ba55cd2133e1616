/*
 * Checks that parse_json_document, given a TreeBudget, builds the same tree as nlohmann's own
 * parser and charges for it along the way. The expected cost is json_tree_bytes of a tree parsed
 * without a budget, so the charges and the estimate must be changed together. An empty result has
 * two causes, told apart by fits(): false when the budget ran out, true when the text was
 * malformed.
 */
#include "text/budgeted_tree_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "text/json_document.h"
#include "text/json_tree_size.h"

namespace tessaly {
namespace {

using nlohmann::json;

// Documents of every kind of value, strings on both sides of the 15 bytes
// a string holds in itself, nested both ways.
const char* const kDocuments[] = {
    "null",
    "-1.5e3",
    R"("")",
    R"("fifteen bytes!!")",
    R"("sixteen bytes!!!")",
    R"("\u00e9t\u00e9 \"quoted\" and long enough to leave the string")",
    "[]",
    "{}",
    R"([[],{},[{}],{"":[]}])",
    R"({"a":1,"a key of more than fifteen bytes":[true,false,null,"x"],"b":{"c":[1.5,{"d":"e"}]}})",
};

TEST(BudgetedTreeBuilder, ChargesExactlyTheEstimateOfTheTreeItBuilds) {
  for (const char* text : kDocuments) {
    const json expected = json::parse(text);
    const std::size_t cost = json_tree_bytes(expected);

    TreeBudget enough(cost);
    const auto tree = parse_json_document(text, enough);
    ASSERT_TRUE(tree.has_value()) << text;
    EXPECT_EQ(*tree, expected) << text;
    EXPECT_EQ(enough.spent(), cost) << text;
    EXPECT_TRUE(enough.fits()) << text;

    // One byte less has to fail, which makes the estimate the exact boundary.
    TreeBudget short_by_one(cost - 1);
    EXPECT_FALSE(parse_json_document(text, short_by_one).has_value()) << text;
    EXPECT_FALSE(short_by_one.fits()) << text;
  }
}

TEST(BudgetedTreeBuilder, TypesNumbersAsNlohmannsReaderDoes) {
  TreeBudget budget(TreeBudget::kUnbounded);
  const auto tree =
      parse_json_document(R"([1,-1,1.5,18446744073709551615,{"k":1,"k":-2}])", budget);
  ASSERT_TRUE(tree.has_value());
  EXPECT_TRUE((*tree)[0].is_number_unsigned());
  // is_number_integer() is true for unsigned values too, hence the second check.
  EXPECT_TRUE((*tree)[1].is_number_integer() && !(*tree)[1].is_number_unsigned());
  EXPECT_TRUE((*tree)[2].is_number_float());
  // This is 2^64 - 1, the largest value that fits the type.
  EXPECT_EQ((*tree)[3].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ((*tree)[4].dump(), R"({"k":-2})") << "a repeated key keeps its last value";
}

TEST(BudgetedTreeBuilder, StopsWhereTheBudgetRunsOut) {
  // A budget of a kilobyte stops a long array of small values at its start:
  // what was charged shows how far it got.
  std::string text = "[";
  for (int i = 0; i < 100'000; ++i) text += "{},";
  text += "{}]";
  TreeBudget budget(1024);
  EXPECT_FALSE(parse_json_document(text, budget).has_value());
  EXPECT_FALSE(budget.fits());
  // The charge that breaks the limit is still counted, so spending may pass 1024, but by less than
  // one element and one object.
  EXPECT_LT(budget.spent(), 1024 + JsonTreeCost::kElement + JsonTreeCost::kObject);
}

TEST(BudgetedTreeBuilder, RefusesWhatIsNotOneDocument) {
  for (const char* text : {"", "[1,]", "{} {}", "[1", "\"open"}) {
    TreeBudget budget(TreeBudget::kUnbounded);
    EXPECT_FALSE(parse_json_document(text, budget).has_value()) << text;
    // Unbounded, so each refusal here must come from the syntax.
    EXPECT_TRUE(budget.fits()) << text;
  }
}

}  // namespace
}  // namespace tessaly
