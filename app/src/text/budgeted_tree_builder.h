#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/json_library.h"
#include "text/json_tree_budget.h"

namespace tessaly {

// Receives nlohmann's parse events and builds the value tree from them as
// nlohmann's own DOM builder does (a repeated key keeps its last value), but
// charges each step to a budget first: a step that does not fit returns
// false, which stops the reader, so the tree never grows past the budget.
// A syntax fault marks it errored; it never throws.
class BudgetedTreeBuilder {
 public:
  using json = nlohmann::json;

  BudgetedTreeBuilder(json& root, TreeBudget& budget) : root_(root), budget_(budget) {}

  bool null() { return value(0, nullptr); }
  bool boolean(bool value_read) { return value(0, value_read); }
  bool number_integer(json::number_integer_t value_read) { return value(0, value_read); }
  bool number_unsigned(json::number_unsigned_t value_read) { return value(0, value_read); }
  bool number_float(json::number_float_t value_read, const std::string& /*text*/) {
    return value(0, value_read);
  }
  bool string(std::string& text) { return value(JsonTreeStep::string(text.size()), text); }
  bool binary(json::binary_t& bytes) {
    return value(JsonTreeStep::string(0) + bytes.size(), std::move(bytes));
  }
  bool key(std::string& name) {
    if (!budget_.charge(JsonTreeStep::member(name.size()))) return false;
    member_ = &open_.back()->get_ref<json::object_t&>()[name];
    return true;
  }
  bool start_object(std::size_t /*size*/) { return open(JsonTreeStep::kObject, json::object()); }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) { return open(JsonTreeStep::kArray, json::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const json_library::ParseException& /*error*/) {
    errored_ = true;
    return false;
  }

  bool is_errored() const { return errored_; }

 private:
  // Puts a value where the reader stands, once its slot (an element's in an
  // array) and `extra` fit the budget; nullptr when they do not.
  template <typename Value>
  json* place(std::size_t extra, Value&& value_read) {
    if (open_.empty()) {
      if (!budget_.charge(JsonTreeStep::kValue + extra)) return nullptr;
      root_ = json(std::forward<Value>(value_read));
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      if (!budget_.charge(JsonTreeStep::kValue + JsonTreeStep::kElement + extra)) return nullptr;
      return &parent.get_ref<json::array_t&>().emplace_back(std::forward<Value>(value_read));
    }
    if (!budget_.charge(JsonTreeStep::kValue + extra)) return nullptr;
    *member_ = json(std::forward<Value>(value_read));
    return member_;
  }
  template <typename Value>
  bool value(std::size_t extra, Value&& value_read) {
    return place(extra, std::forward<Value>(value_read)) != nullptr;
  }
  bool open(std::size_t extra, json&& container) {
    json* placed = place(extra, std::move(container));
    if (placed == nullptr) return false;
    open_.push_back(placed);
    return true;
  }

  json& root_;
  TreeBudget& budget_;
  std::vector<json*> open_;  // the containers being built, innermost last
  json* member_ = nullptr;   // where the value after the last key goes
  bool errored_ = false;
};

}  // namespace tessaly
