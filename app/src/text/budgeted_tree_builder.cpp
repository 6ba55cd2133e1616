#include "text/budgeted_tree_builder.h"

namespace tessaly {

std::optional<nlohmann::json> parse_json_within(std::string_view text, TreeBudget& budget) {
  nlohmann::json tree;
  BudgetedTreeBuilder builder(tree, budget);
  const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                                nlohmann::json::input_format_t::json,
                                                /*strict=*/true);
  if (!parsed || builder.is_errored()) return std::nullopt;
  return tree;
}

}  // namespace tessaly
