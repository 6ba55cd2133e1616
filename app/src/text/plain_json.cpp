#include "text/plain_json.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "text/json_bytes.h"
#include "text/json_tree_budget.h"
#include "text/plain_cursor.h"

namespace tessaly {

namespace {

using nlohmann::json;

// Up to 18 decimal digits fit a signed 64-bit integer with either sign.
constexpr std::size_t kMaxPlainDigits = 18;

// Stands in for a value tree where text is only checked.
struct Unbuilt {};

// Stands in for a tree budget where a tree is built: the text it is built
// from has been checked, and charged, first.
struct Uncounted {
  void add(std::size_t /*bytes*/) {}
  bool charge(std::size_t /*bytes*/) { return true; }
  bool fits() const { return true; }
};

// Reads one value of the plain grammar at the cursor, building its tree
// when `kBuild`, else only checking it and charging each step of the tree
// it would build: one grammar for both.
template <bool kBuild>
class PlainValueReader {
 public:
  using Value = std::conditional_t<kBuild, json, Unbuilt>;
  using Budget = std::conditional_t<kBuild, Uncounted, TreeBudget>;

  // Charges a copy of `budget`, kept beside the cursor; budget() is what
  // it has come to.
  PlainValueReader(std::string_view text, std::size_t max_depth, const Budget& budget = {})
      : cursor_(text), max_depth_(max_depth), budget_(budget) {}

  const Budget& budget() const { return budget_; }

  std::optional<Value> document() {
    Value value;
    if (!read_value(value, 0) || !cursor_.at_end() || !budget_.fits()) return std::nullopt;
    return value;
  }

  std::optional<Value> prefix(std::size_t& end) {
    Value value;
    if (!read_value(value, 0) || !budget_.fits()) return std::nullopt;
    end = cursor_.position();
    return value;
  }

 private:
  // Reads the value at the cursor into `out`, inside `depth` containers.
  bool read_value(Value& out, std::size_t depth) {
    cursor_.skip_space();
    const auto next = cursor_.peek();
    if (!next) return false;
    // Charged where values repeat (members and elements) and at the end.
    budget_.add(JsonTreeStep::kValue);
    switch (*next) {
      case '{':
        budget_.add(JsonTreeStep::kObject);
        return read_object(out, depth + 1);
      case '[':
        budget_.add(JsonTreeStep::kArray);
        return read_array(out, depth + 1);
      case '"': {
        const auto text = cursor_.plain_string();
        if (!text) return false;
        budget_.add(JsonTreeStep::string(text->size()));
        if constexpr (kBuild) out = std::string(*text);
        return true;
      }
      case 't':
        return read_literal("true", true, out);
      case 'f':
        return read_literal("false", false, out);
      case 'n':
        return read_literal("null", nullptr, out);
      default:
        return read_integer(out);
    }
  }

  bool read_object(Value& out, std::size_t depth) {
    if (depth > max_depth_) return false;
    cursor_.advance(1);
    if constexpr (kBuild) out = json::object();
    if (cursor_.take('}')) return true;
    for (;;) {
      const auto key = cursor_.plain_string();
      if (!key || !cursor_.take(':') || !budget_.charge(JsonTreeStep::member(key->size()))) {
        return false;
      }
      Value* member = &out;
      if constexpr (kBuild) {
        // Keys mostly come in order, so the end is the likely place. A
        // repeated key keeps its last value, as with the full reader.
        auto& members = out.template get_ref<json::object_t&>();
        member = &members
                      .emplace_hint(members.end(), std::piecewise_construct,
                                    std::forward_as_tuple(*key), std::forward_as_tuple())
                      ->second;
      }
      if (!read_value(*member, depth)) return false;
      if (cursor_.take('}')) return true;
      if (!cursor_.take(',')) return false;
    }
  }

  bool read_array(Value& out, std::size_t depth) {
    if (depth > max_depth_) return false;
    cursor_.advance(1);
    if constexpr (kBuild) out = json::array();
    if (cursor_.take(']')) return true;
    for (;;) {
      if (!budget_.charge(JsonTreeStep::kElement)) return false;
      Value* element = &out;
      if constexpr (kBuild) element = &out.template get_ref<json::array_t&>().emplace_back();
      if (!read_value(*element, depth)) return false;
      if (cursor_.take(']')) return true;
      if (!cursor_.take(',')) return false;
    }
  }

  template <typename Literal>
  bool read_literal(std::string_view word, Literal value, Value& out) {
    if (!cursor_.take_word(word)) return false;
    if constexpr (kBuild) out = value;
    return true;
  }

  // An integer; a fraction or an exponent is left to the full reader.
  bool read_integer(Value& out) {
    const std::size_t start = cursor_.position();
    cursor_.take_word("-");
    cursor_.skip_digits();
    if (const auto next = cursor_.peek(); next == '.' || next == 'e' || next == 'E') return false;
    auto value = read_plain_integer(cursor_.since(start));
    if (!value) return false;
    if constexpr (kBuild) out = std::move(*value);
    return true;
  }

  PlainCursor cursor_;
  std::size_t max_depth_;
  Budget budget_;
};

}  // namespace

std::optional<json> read_plain_integer(std::string_view token) {
  const bool negative = token.starts_with('-');
  const std::string_view digits = token.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > kMaxPlainDigits ||
      (digits[0] == '0' && digits.size() > 1)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // The cast comes before the minus so that the result is signed; 18 digits stay below the signed
  // limit, so neither step can overflow.
  if (negative) return json(-static_cast<std::int64_t>(value));
  return json(value);
}

std::optional<json> read_plain_json(std::string_view text, std::size_t max_depth) {
  return PlainValueReader<true>(text, max_depth).document();
}

std::optional<json> read_plain_json_prefix(std::string_view text, std::size_t max_depth,
                                           std::size_t& end) {
  return PlainValueReader<true>(text, max_depth).prefix(end);
}

std::optional<std::size_t> plain_json_prefix_length(std::string_view text, std::size_t max_depth) {
  TreeBudget unbounded(TreeBudget::kUnbounded);
  return plain_json_prefix_length(text, max_depth, unbounded);
}

std::optional<std::size_t> plain_json_prefix_length(std::string_view text, std::size_t max_depth,
                                                    TreeBudget& budget) {
  std::size_t end = 0;
  PlainValueReader<false> reader(text, max_depth, budget);
  const bool read = reader.prefix(end).has_value();
  budget = reader.budget();
  if (!read) return std::nullopt;
  return end;
}

}  // namespace tessaly
