#include "engine/record_json.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "dispatcher/dispatch_receipt.h"
#include "engine/record_fields.h"
#include "support/timestamp.h"
#include "text/json_text.h"

namespace tessaly {

namespace {

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// The one type ladder: what JSON value a record member is. Each writer is a
// policy that says how to write each kind; the walker picks the kind.
//   policy.null()              an absent optional text
//   policy.text(view)          a string
//   policy.free_form(json)     a free-form value tree (config, payload)
//   policy.step_data(data)     a step's input or output: a free-form tree when
//                              plain, else an object whose members it walks
//                              again
//   policy.scalar(value)       a boolean or number
//   policy.array(vector)       a list, whose elements it walks again
//   policy.record(record)      a record, whose field list it walks again
// A node's own output member (OwnValue) is a text, a scalar or a free-form
// tree; a time is the text of its timestamp.
template <typename Policy, typename Value>
decltype(auto) walk(Policy& policy, const Value& value) {
  if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
    return value ? walk(policy, *value) : policy.null();
  } else if constexpr (IsVector<Value>::value) {
    return policy.array(value);
  } else if constexpr (std::is_same_v<Value, std::shared_ptr<const ExecutionResult>> ||
                       std::is_same_v<Value, SharedStepData>) {
    return walk(policy, *value);
  } else if constexpr (std::is_same_v<Value, StepData>) {
    return policy.step_data(value);
  } else if constexpr (std::is_same_v<Value, OwnValue>) {
    return std::visit([&policy](const auto& alternative) { return walk(policy, alternative); },
                      value);
  } else if constexpr (std::is_same_v<Value, UtcTime>) {
    return policy.text(workflow_engine::UtcTimestampText(value).view());
  } else if constexpr (std::is_same_v<Value, const nlohmann::json*>) {
    return policy.free_form(*value);
  } else if constexpr (std::is_same_v<Value, std::string> ||
                       std::is_same_v<Value, std::string_view>) {
    return policy.text(std::string_view(value));
  } else if constexpr (std::is_same_v<Value, nlohmann::json>) {
    return policy.free_form(value);
  } else if constexpr (std::is_class_v<Value>) {
    return policy.record(value);
  } else {
    return policy.scalar(value);
  }
}

// Builds a value tree: nlohmann::json (keys sorted) or nlohmann::ordered_json
// (declaration order). Free-form values are sorted trees already, and
// converting one to an ordered tree keeps that order.
template <typename Json>
class TreePolicy {
 public:
  Json null() { return Json(nullptr); }
  Json text(std::string_view text) { return Json(text); }
  Json free_form(const nlohmann::json& value) { return Json(value); }
  // Members go in in key order, which an ordered tree keeps.
  Json step_data(const StepData& data) {
    if (data.is_plain()) return free_form(data.plain_value());
    Json object = Json::object();
    data.for_each_member([&](std::string_view key, const auto& member) {
      object[std::string(key)] = walk(*this, member);
    });
    return object;
  }
  template <typename Scalar>
  Json scalar(Scalar value) {
    return Json(value);
  }

  template <typename Element>
  Json array(const std::vector<Element>& elements) {
    Json array = Json::array();
    for (const auto& element : elements) array.push_back(walk(*this, element));
    return array;
  }

  template <typename Record>
  Json record(const Record& record) {
    Json object = Json::object();
    visit_fields(record,
                 [&](const char* key, const auto& member) { object[key] = walk(*this, member); });
    return object;
  }
};

// Writes `before`, `key` and `after` with one room check: a member name
// and what follows it, written for every member of every record.
template <std::size_t kBeforeSize, std::size_t kAfterSize>
void put_member_name(TextOut& out, const char (&before)[kBeforeSize], std::string_view key,
                     const char (&after)[kAfterSize]) {
  constexpr std::size_t kBefore = kBeforeSize - 1;
  constexpr std::size_t kAfter = kAfterSize - 1;
  char* at = out.reserve(kBefore + key.size() + kAfter);
  std::memcpy(at, before, kBefore);
  std::memcpy(at + kBefore, key.data(), key.size());
  std::memcpy(at + kBefore + key.size(), after, kAfter);
  out.advance(kBefore + key.size() + kAfter);
}

// A run's step data is shared: a step's output is the next step's input,
// and sits whole inside the next step's output. A text writer writes each
// value once per pass and copies that text where the value comes again at
// the same depth. Only recent values come again, so a few are remembered.
class RepeatedStepText {
 public:
  // Appends the text `data` was written as at `depth` earlier in `out`;
  // false if it is not remembered.
  bool copy(TextOut& out, const StepData& data, unsigned depth) const {
    for (const Written& written : recent_) {
      if (written.data != &data || written.depth != depth) continue;
      char* cursor = out.reserve(written.size);  // before the source is read: it may move
      std::memcpy(cursor, out.data() + written.offset, written.size);
      out.advance(written.size);
      return true;
    }
    return false;
  }

  // Remembers that `out` holds the text of `data` at `depth` from `offset`.
  void remember(const TextOut& out, const StepData& data, unsigned depth, std::size_t offset) {
    recent_[next_++ % recent_.size()] = {&data, depth, offset, out.size() - offset};
  }

 private:
  struct Written {
    const StepData* data = nullptr;
    unsigned depth = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
  };
  std::array<Written, 4> recent_{};
  std::size_t next_ = 0;
};

// Writes records straight to two-space pretty text, so the text matches
// `ordered_json(record).dump(2)` without building and freeing a second tree
// of every payload.
class PrettyTextPolicy {
 public:
  PrettyTextPolicy(TextOut& out, JsonForm form) : out_(out), form_(form) {}

  void null() { append_json_null(out_); }
  void text(std::string_view text) { append_json_string(out_, text, form_); }
  void free_form(const nlohmann::json& value) { append_json(out_, value, kIndent, depth_, form_); }
  void step_data(const StepData& data) {
    if (repeated_.copy(out_, data, depth_)) return;
    const std::size_t start = out_.size();
    if (data.is_plain()) {
      free_form(data.plain_value());
    } else {
      object([&data](const auto& visit) { data.for_each_member(visit); });
    }
    repeated_.remember(out_, data, depth_, start);
  }
  template <typename Scalar>
  void scalar(Scalar value) {
    append_json_scalar(out_, value);
  }

  template <typename Element>
  void array(const std::vector<Element>& elements) {
    if (elements.empty()) {
      out_.put("[]");
      return;
    }
    out_.put('[');
    ++depth_;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      append_item_break(out_, i == 0, spaces(), form_);
      walk(*this, elements[i]);
    }
    --depth_;
    append_line_break(out_, spaces(), form_);
    out_.put(']');
  }

  template <typename Record>
  void record(const Record& record) {
    object([&record](const auto& visit) { visit_fields(record, visit); });
  }

 private:
  static constexpr int kIndent = 2;

  // An object with at least one member; `for_each_member(visit)` calls
  // visit(key, member) for each, in the order they are written.
  template <typename ForEachMember>
  void object(const ForEachMember& for_each_member) {
    out_.put('{');
    ++depth_;
    bool first = true;
    for_each_member([&](std::string_view key, const auto& member) {
      append_item_break(out_, first, spaces(), form_);
      first = false;
      member_name(key);
      walk(*this, member);
    });
    --depth_;
    append_line_break(out_, spaces(), form_);
    out_.put('}');
  }

  std::size_t spaces() const { return depth_ * std::size_t{kIndent}; }

  // The names of record members and of a node's own output members are
  // plain identifiers: nothing to escape in either form.
  void member_name(std::string_view key) {
    if (form_ == JsonForm::Text) {
      put_member_name(out_, "\"", key, "\": ");
    } else {
      put_member_name(out_, "\\\"", key, "\\\": ");
    }
  }

  TextOut& out_;
  JsonForm form_;
  unsigned depth_ = 0;
  RepeatedStepText repeated_;
};

// Writes records straight to compact text with every object's keys in
// ascending byte order, so the text matches `nlohmann::json(record).dump()`
// without building and freeing that tree (the HUD's replies).
class SortedCompactPolicy {
 public:
  explicit SortedCompactPolicy(TextOut& out) : out_(out) {}

  void null() { append_json_null(out_); }
  void text(std::string_view text) { append_json_string(out_, text); }
  void free_form(const nlohmann::json& value) { append_json(out_, value); }
  void step_data(const StepData& data) {
    // Compact text is the same at every depth.
    if (repeated_.copy(out_, data, 0)) return;
    const std::size_t start = out_.size();
    if (data.is_plain()) {
      free_form(data.plain_value());
    } else {
      out_.put('{');
      bool first = true;
      data.for_each_member([&](std::string_view key, const auto& member) {
        if (!first) out_.put(',');
        first = false;
        member_name(key);
        walk(*this, member);
      });
      out_.put('}');
    }
    repeated_.remember(out_, data, 0, start);
  }
  template <typename Scalar>
  void scalar(Scalar value) {
    append_json_scalar(out_, value);
  }

  template <typename Element>
  void array(const std::vector<Element>& elements) {
    out_.put('[');
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) out_.put(',');
      walk(*this, elements[i]);
    }
    out_.put(']');
  }

  template <typename Record>
  void record(const Record& record) {
    out_.put('{');
    bool first = true;
    const auto write_member = [&](std::string_view key, const auto& member) {
      if (!first) out_.put(',');
      first = false;
      member_name(key);
      walk(*this, member);
    };
    if (listed_in_key_order(record)) {
      visit_fields(record, write_member);
    } else {
      // Members may be values made during the visit (a node type's name), so
      // each is written while it is visited: one visit per member, picking
      // the member due next. Records have a handful of members.
      for (const std::size_t wanted : sorted_members(record)) {
        std::size_t index = 0;
        visit_fields(record, [&](std::string_view key, const auto& member) {
          if (index++ == wanted) write_member(key, member);
        });
      }
    }
    out_.put('}');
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

  // Whether a record type lists its members in key order, so that one visit
  // writes them sorted.
  template <typename Record>
  static bool listed_in_key_order(const Record& record) {
    static const bool in_order = std::ranges::is_sorted(sorted_members(record));
    return in_order;
  }

  // The names of record members and of a node's own output members are
  // plain identifiers: nothing to escape.
  void member_name(std::string_view key) { put_member_name(out_, "\"", key, "\":"); }

  TextOut& out_;
  RepeatedStepText repeated_;
};

template <typename Json, typename Record>
Json tree_of(const Record& record) {
  TreePolicy<Json> policy;
  return walk(policy, record);
}

template <typename Records>
void write_pretty(std::string& out, const Records& records, JsonForm form) {
  TextOut text(out);
  PrettyTextPolicy policy(text, form);
  walk(policy, records);
}

template <typename Records>
void write_sorted_compact(std::string& out, const Records& records) {
  TextOut text(out);
  SortedCompactPolicy policy(text);
  walk(policy, records);
}

}  // namespace

void to_json(nlohmann::json& out, const WorkflowNode& node) { out = tree_of<nlohmann::json>(node); }
void to_json(nlohmann::ordered_json& out, const WorkflowNode& node) {
  out = tree_of<nlohmann::ordered_json>(node);
}
void to_json(nlohmann::json& out, const Connection& connection) {
  out = tree_of<nlohmann::json>(connection);
}
void to_json(nlohmann::ordered_json& out, const Connection& connection) {
  out = tree_of<nlohmann::ordered_json>(connection);
}
void to_json(nlohmann::json& out, const Workflow& workflow) {
  out = tree_of<nlohmann::json>(workflow);
}
void to_json(nlohmann::ordered_json& out, const Workflow& workflow) {
  out = tree_of<nlohmann::ordered_json>(workflow);
}
void to_json(nlohmann::json& out, const StepResult& step) { out = tree_of<nlohmann::json>(step); }
void to_json(nlohmann::ordered_json& out, const StepResult& step) {
  out = tree_of<nlohmann::ordered_json>(step);
}
void to_json(nlohmann::json& out, const ExecutionResult& result) {
  out = tree_of<nlohmann::json>(result);
}
void to_json(nlohmann::ordered_json& out, const ExecutionResult& result) {
  out = tree_of<nlohmann::ordered_json>(result);
}
void to_json(nlohmann::json& out, const std::shared_ptr<const ExecutionResult>& result) {
  to_json(out, *result);
}
void to_json(nlohmann::ordered_json& out, const std::shared_ptr<const ExecutionResult>& result) {
  to_json(out, *result);
}
void to_json(nlohmann::json& out, const Recipe& recipe) { out = tree_of<nlohmann::json>(recipe); }
void to_json(nlohmann::json& out, const Telemetry& status) {
  out = tree_of<nlohmann::json>(status);
}
void to_json(nlohmann::ordered_json& out, const Recipe& recipe) {
  out = tree_of<nlohmann::ordered_json>(recipe);
}

void append_pretty(std::string& out, const ExecutionResult& result, JsonForm form) {
  write_pretty(out, result, form);
}
void append_pretty(std::string& out, const std::vector<Workflow>& workflows, JsonForm form) {
  write_pretty(out, workflows, form);
}
void append_pretty(std::string& out, const std::vector<Recipe>& recipes, JsonForm form) {
  write_pretty(out, recipes, form);
}

void append_compact(std::string& out, const ExecutionResult& result) {
  write_sorted_compact(out, result);
}
void append_compact(std::string& out,
                    const std::vector<std::shared_ptr<const ExecutionResult>>& results) {
  write_sorted_compact(out, results);
}
void append_compact(std::string& out, const Workflow& workflow) {
  write_sorted_compact(out, workflow);
}
void append_compact(std::string& out, const std::vector<Workflow>& workflows) {
  write_sorted_compact(out, workflows);
}
void append_compact(std::string& out, const std::vector<Recipe>& recipes) {
  write_sorted_compact(out, recipes);
}
void append_compact(std::string& out, const Telemetry& status) {
  write_sorted_compact(out, status);
}
void append_compact(std::string& out, const workflow_engine::DispatchReceipt& receipt) {
  write_sorted_compact(out, receipt);
}

}  // namespace tessaly
