#include "engine/record_json.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <type_traits>

#include "text/json_text.h"
#include "engine/record_fields.h"

namespace tessaly {

namespace {

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// A record's member value as a Json value. Free-form values are sorted trees
// already, and converting one to an ordered tree keeps that order.
template <typename Json, typename Value>
Json tree_value(const Value& value) {
  if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
    return value ? Json(*value) : Json(nullptr);
  } else if constexpr (IsVector<Value>::value) {
    Json array = Json::array();
    for (const auto& element : value) array.push_back(tree_value<Json>(element));
    return array;
  } else if constexpr (std::is_class_v<Value> && !std::is_same_v<Value, std::string> &&
                       !std::is_same_v<Value, std::string_view> &&
                       !std::is_same_v<Value, nlohmann::json>) {
    Json object = Json::object();
    visit_fields(value, [&object](const char* key, const auto& member) {
      object[key] = tree_value<Json>(member);
    });
    return object;
  } else {
    return Json(value);
  }
}

// Writes records straight to pretty text, so the text matches
// `ordered_json(record).dump(2)` without building and freeing a second tree
// of every payload.
class PrettyWriter {
 public:
  PrettyWriter(std::string& out, JsonForm form) : out_(out), form_(form) {}

  template <typename Value>
  void write(const Value& value) {
    if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
      value ? write(*value) : write(nullptr);
    } else if constexpr (IsVector<Value>::value) {
      write_array(value);
    } else if constexpr (std::is_same_v<Value, std::string> ||
                         std::is_same_v<Value, std::string_view>) {
      append_json_string(out_, value, form_);
    } else if constexpr (std::is_same_v<Value, nlohmann::json>) {
      append_json(out_, value, kIndent, depth_, form_);
    } else if constexpr (std::is_class_v<Value>) {
      write_record(value);
    } else {
      append_json(out_, nlohmann::json(value), -1, 0, form_);
    }
  }

 private:
  static constexpr int kIndent = 2;

  void new_line() {
    out_ += form_ == JsonForm::text ? std::string_view("\n") : std::string_view("\\n");
    out_.append(depth_ * kIndent, ' ');
  }

  template <typename Record>
  void write_record(const Record& record) {
    out_ += '{';
    ++depth_;
    bool first = true;
    visit_fields(record, [&](std::string_view key, const auto& member) {
      if (!first) out_ += ',';
      first = false;
      new_line();
      // Member names are plain identifiers: nothing to escape but the
      // quotation marks around them.
      const std::string_view quote = form_ == JsonForm::text ? "\"" : "\\\"";
      out_ += quote;
      out_ += key;
      out_ += quote;
      out_ += ": ";
      write(member);
    });
    --depth_;
    new_line();
    out_ += '}';
  }

  template <typename Element>
  void write_array(const std::vector<Element>& elements) {
    if (elements.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    ++depth_;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) out_ += ',';
      new_line();
      write(elements[i]);
    }
    --depth_;
    new_line();
    out_ += ']';
  }

  std::string& out_;
  JsonForm form_;
  unsigned depth_ = 0;
};

// Writes records straight to compact text with every object's keys in
// ascending byte order, so the text matches `nlohmann::json(record).dump()`
// without building and freeing that tree (the HUD's replies).
class SortedCompactWriter {
 public:
  explicit SortedCompactWriter(std::string& out) : out_(out) {}

  template <typename Value>
  void write(const Value& value) {
    if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
      value ? write(*value) : write(nullptr);
    } else if constexpr (IsVector<Value>::value) {
      out_ += '[';
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out_ += ',';
        write(value[i]);
      }
      out_ += ']';
    } else if constexpr (std::is_same_v<Value, std::shared_ptr<const ExecutionResult>>) {
      write(*value);
    } else if constexpr (std::is_same_v<Value, std::string> ||
                         std::is_same_v<Value, std::string_view>) {
      append_json_string(out_, value);
    } else if constexpr (std::is_same_v<Value, nlohmann::json>) {
      append_json(out_, value);
    } else if constexpr (std::is_class_v<Value>) {
      write_record(value);
    } else {
      append_json(out_, nlohmann::json(value));
    }
  }

 private:
  // The order in which a record's members are written: their indexes in
  // declaration order, sorted by key. The same for every record of a type.
  template <typename Record>
  static const std::vector<std::size_t>& sorted_members(const Record& record) {
    static const std::vector<std::size_t> order = [&record] {
      std::vector<std::string_view> keys;
      visit_fields(record, [&](std::string_view key, const auto&) { keys.push_back(key); });
      std::vector<std::size_t> indexes(keys.size());
      for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
      std::sort(indexes.begin(), indexes.end(),
                [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
      return indexes;
    }();
    return order;
  }

  template <typename Record>
  void write_record(const Record& record) {
    // Members may be values made during the visit (a node type's name), so
    // each is written while it is visited: one visit per member, picking
    // the member due next. Records have a handful of members.
    out_ += '{';
    bool first = true;
    for (const std::size_t wanted : sorted_members(record)) {
      std::size_t index = 0;
      visit_fields(record, [&](std::string_view key, const auto& member) {
        if (index++ != wanted) return;
        if (!first) out_ += ',';
        first = false;
        out_ += '"';
        out_ += key;  // plain identifiers: nothing to escape
        out_ += "\":";
        write(member);
      });
    }
    out_ += '}';
  }

  std::string& out_;
};

}  // namespace

void to_json(nlohmann::json& out, const WorkflowNode& node) {
  out = tree_value<nlohmann::json>(node);
}
void to_json(nlohmann::ordered_json& out, const WorkflowNode& node) {
  out = tree_value<nlohmann::ordered_json>(node);
}
void to_json(nlohmann::json& out, const Connection& connection) {
  out = tree_value<nlohmann::json>(connection);
}
void to_json(nlohmann::ordered_json& out, const Connection& connection) {
  out = tree_value<nlohmann::ordered_json>(connection);
}
void to_json(nlohmann::json& out, const Workflow& workflow) {
  out = tree_value<nlohmann::json>(workflow);
}
void to_json(nlohmann::ordered_json& out, const Workflow& workflow) {
  out = tree_value<nlohmann::ordered_json>(workflow);
}
void to_json(nlohmann::json& out, const StepResult& step) {
  out = tree_value<nlohmann::json>(step);
}
void to_json(nlohmann::ordered_json& out, const StepResult& step) {
  out = tree_value<nlohmann::ordered_json>(step);
}
void to_json(nlohmann::json& out, const ExecutionResult& result) {
  out = tree_value<nlohmann::json>(result);
}
void to_json(nlohmann::ordered_json& out, const ExecutionResult& result) {
  out = tree_value<nlohmann::ordered_json>(result);
}
void to_json(nlohmann::json& out, const std::shared_ptr<const ExecutionResult>& result) {
  to_json(out, *result);
}
void to_json(nlohmann::ordered_json& out, const std::shared_ptr<const ExecutionResult>& result) {
  to_json(out, *result);
}
void to_json(nlohmann::json& out, const Recipe& recipe) {
  out = tree_value<nlohmann::json>(recipe);
}
void to_json(nlohmann::json& out, const Telemetry& status) {
  out = tree_value<nlohmann::json>(status);
}
void to_json(nlohmann::ordered_json& out, const Recipe& recipe) {
  out = tree_value<nlohmann::ordered_json>(recipe);
}

void append_pretty(std::string& out, const ExecutionResult& result, JsonForm form) {
  PrettyWriter(out, form).write(result);
}
void append_pretty(std::string& out, const std::vector<Workflow>& workflows, JsonForm form) {
  PrettyWriter(out, form).write(workflows);
}
void append_pretty(std::string& out, const std::vector<Recipe>& recipes, JsonForm form) {
  PrettyWriter(out, form).write(recipes);
}

void append_compact(std::string& out, const ExecutionResult& result) {
  SortedCompactWriter(out).write(result);
}
void append_compact(std::string& out,
                    const std::vector<std::shared_ptr<const ExecutionResult>>& results) {
  SortedCompactWriter(out).write(results);
}
void append_compact(std::string& out, const std::vector<Workflow>& workflows) {
  SortedCompactWriter(out).write(workflows);
}
void append_compact(std::string& out, const std::vector<Recipe>& recipes) {
  SortedCompactWriter(out).write(recipes);
}
void append_compact(std::string& out, const Telemetry& status) {
  SortedCompactWriter(out).write(status);
}

}  // namespace tessaly
