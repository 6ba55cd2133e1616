#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/json_tree_budget.h"

namespace tessaly {

// Receives nlohmann's parse events and builds the value tree from them as
// nlohmann's own DOM builder does, but charges each step to a budget first:
// a step that does not fit returns false, which stops the reader, so the
// tree never grows past the budget. Keeps no exceptions: a syntax fault
// marks it errored.
class BudgetedTreeBuilder {
 public:
  using json = nlohmann::json;

  BudgetedTreeBuilder(json& root, TreeBudget& budget)
      : dom_(root, /*allow_exceptions=*/false), budget_(budget) {}

  bool null() { return value(0) && dom_.null(); }
  bool boolean(bool value_read) { return value(0) && dom_.boolean(value_read); }
  bool number_integer(json::number_integer_t value_read) {
    return value(0) && dom_.number_integer(value_read);
  }
  bool number_unsigned(json::number_unsigned_t value_read) {
    return value(0) && dom_.number_unsigned(value_read);
  }
  bool number_float(json::number_float_t value_read, const std::string& text) {
    return value(0) && dom_.number_float(value_read, text);
  }
  bool string(std::string& text) {
    return value(JsonTreeStep::string(text.size())) && dom_.string(text);
  }
  bool binary(json::binary_t& bytes) {
    return value(JsonTreeStep::string(0) + bytes.size()) && dom_.binary(bytes);
  }
  bool key(std::string& name) {
    return budget_.spend(JsonTreeStep::member(name.size())) && dom_.key(name);
  }
  bool start_object(std::size_t size) {
    if (!value(JsonTreeStep::kObject)) return false;
    in_array_.push_back(false);
    return dom_.start_object(size);
  }
  bool end_object() {
    in_array_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t size) {
    if (!value(JsonTreeStep::kArray)) return false;
    in_array_.push_back(true);
    return dom_.start_array(size);
  }
  bool end_array() {
    in_array_.pop_back();
    return dom_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& error) {
    return dom_.parse_error(position, last_token, error);
  }

  bool is_errored() const { return dom_.is_errored(); }

 private:
  // A value begins: its slot, in an array an element's, and `extra`.
  bool value(std::size_t extra) {
    const bool element = !in_array_.empty() && in_array_.back();
    return budget_.spend(JsonTreeStep::kValue + extra + (element ? JsonTreeStep::kElement : 0));
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  TreeBudget& budget_;
  std::vector<bool> in_array_;  // per open container: whether it is an array
};

// Parses `text` as exactly one JSON document (nlohmann's reader; white space
// may surround it) into a tree charged to `budget`. Nullopt when the text is
// not one document or its tree does not fit what is left. Never throws on
// content.
std::optional<nlohmann::json> parse_json_within(std::string_view text, TreeBudget& budget);

}  // namespace tessaly
