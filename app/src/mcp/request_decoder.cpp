#include "mcp/request_decoder.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "mcp/line_progress.h"
#include "mcp/plain_request.h"
#include "mcp/syntax_fault.h"
#include "text/budgeted_tree_builder.h"
#include "text/json_library.h"
#include "text/json_tree_budget.h"

namespace tessaly::mcp {

namespace {

using nlohmann::json;

// The four members of a request, in the order of the array form.
enum class Member { Jsonrpc, Id, Method, Params, Unknown };
// Unknown is not counted, so it has to stay last in Member: its value, 4, is one past the end of
// kMemberNames and seen_.
constexpr std::size_t kArrayFormLength = 4;

// Must follow the order of Member, since an index here is cast to a Member and back.
constexpr std::array<std::string_view, kArrayFormLength> kMemberNames = {"jsonrpc", "id", "method",
                                                                         "params"};

Member member_named(std::string_view name) {
  for (std::size_t i = 0; i < kMemberNames.size(); ++i) {
    if (name == kMemberNames[i]) return static_cast<Member>(i);
  }
  return Member::Unknown;
}

std::string_view member_name(Member member) {
  return kMemberNames[static_cast<std::size_t>(member)];
}

// A value as a decoding fault names it: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"abc\"", "map", "sequence".
// Built only when a fault is reported.

std::string quoted_for_fault(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string float_for_fault(double value) {
  std::string text = json(value).dump();
  // dump() writes 1e20 as 1e+20; dropping the plus gives `1e20`.
  if (const auto plus = text.find("e+"); plus != std::string::npos) text.erase(plus + 1, 1);
  return fmt::format("floating point `{}`", text);
}

// Receives nlohmann's parse events for one line and builds the request
// directly from them: the members are checked as they arrive, `id` and
// `params` are built as value trees (depth-limited, charged to the line's
// tree budget), unknown members are skipped without building anything.
class RequestEvents {
 public:
  using Builder = BudgetedTreeBuilder;

  RequestEvents(LineProgress& progress, std::size_t tree_budget)
      : progress_(progress), budget_(tree_budget) {}

  bool null() {
    return scalar([] { return std::string("null"); }, false, [](Builder& b) { return b.null(); });
  }
  bool boolean(bool value) {
    return scalar([value] { return fmt::format("boolean `{}`", value); }, false,
                  [value](Builder& b) { return b.boolean(value); });
  }
  bool number_integer(json::number_integer_t value) {
    return scalar([value] { return fmt::format("integer `{}`", value); }, true,
                  [value](Builder& b) { return b.number_integer(value); });
  }
  bool number_unsigned(json::number_unsigned_t value) {
    return scalar([value] { return fmt::format("integer `{}`", value); }, true,
                  [value](Builder& b) { return b.number_unsigned(value); });
  }
  bool number_float(json::number_float_t value, const std::string& text) {
    return scalar([value] { return float_for_fault(value); }, true,
                  [value, &text](Builder& b) { return b.number_float(value, text); });
  }
  bool string(std::string& value);
  bool binary(json::binary_t& /*value*/) {
    return fail("unexpected binary value", progress_.pulled());
  }
  bool key(std::string& name);
  bool start_object(std::size_t /*size*/) { return open(/*is_object=*/true); }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(/*is_object=*/false); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string& token,
                   const json_library::ParseException& error);

  // The decoded request, or the fault that stopped decoding.
  Result<JsonRpcRequest> finish(bool parsed);

 private:
  // Where the value being read goes.
  enum class Slot { None, Capture, Skip };

  bool fail(std::string_view description, std::size_t column) {
    if (!fault_) fault_ = fault_at(description, column);
    return false;
  }
  // The trees would pass the line's budget: the fault has no position.
  bool too_large() {
    if (!fault_) fault_ = std::string(kLineTooLong);
    return false;
  }
  bool at_request_level() const { return progress_.depth() == 1 && slot_ == Slot::None; }

  // A value begins directly inside the request container: checks it against
  // its member and points `slot_` at where its content goes. `describe`
  // names the value for a fault at `fault_column`.
  template <typename Describe>
  bool begin_member(bool is_string, Describe describe, std::size_t fault_column);
  // The member value is complete: stores what was captured.
  void end_member();

  template <typename Describe, typename Deliver>
  bool scalar(Describe describe, bool is_number, Deliver deliver, bool is_string = false);
  bool open(bool is_object);
  bool close();

  LineProgress& progress_;
  std::optional<std::string> fault_;
  TreeBudget budget_;
  TreeBudget strings_budget_{TreeBudget::kUnbounded};

  // The request container (level 1).
  bool array_form_ = false;
  std::size_t elements_ = 0;              // array form: elements begun so far
  Member next_member_ = Member::Unknown;  // object form: the member whose value comes next
  std::array<bool, kArrayFormLength> seen_{};
  JsonRpcRequest request_;

  // The member value being read, and its tree while `slot_` is Capture.
  Slot slot_ = Slot::None;
  Member member_ = Member::Unknown;
  json captured_;
  std::optional<Builder> builder_;
};

template <typename Describe>
bool RequestEvents::begin_member(bool is_string, Describe describe, std::size_t fault_column) {
  member_ = next_member_;
  if (array_form_) {
    if (elements_ == kArrayFormLength) {
      // A fifth element: the fault lies where it begins, after the comma.
      const std::string_view line = progress_.line();
      std::size_t at = progress_.skip_space(progress_.last_end());
      if (at < line.size() && line[at] == ',') at = progress_.skip_space(at + 1);
      return fail("trailing characters", progress_.column_at(at));
    }
    member_ = static_cast<Member>(elements_++);
  }
  if ((member_ == Member::Jsonrpc || member_ == Member::Method) && !is_string) {
    return fail(fmt::format("invalid type: {}, expected a string", describe()), fault_column);
  }
  slot_ = member_ == Member::Unknown ? Slot::Skip : Slot::Capture;
  if (slot_ == Slot::Capture) {
    captured_ = json();
    // The request keeps the trees of id and params; the two strings are
    // bounded by the line.
    const bool kept_as_tree = member_ == Member::Id || member_ == Member::Params;
    builder_.emplace(captured_, kept_as_tree ? budget_ : strings_budget_);
  }
  return true;
}

void RequestEvents::end_member() {
  if (slot_ == Slot::Capture) {
    // The builder refers to captured_, so it goes before the tree is moved away.
    builder_.reset();
    switch (member_) {
      case Member::Jsonrpc:
        request_.jsonrpc = std::move(captured_.get_ref<std::string&>());
        break;
      case Member::Method:
        request_.method = std::move(captured_.get_ref<std::string&>());
        break;
      case Member::Id:
        // Unlike params, a null id is kept as a value.
        request_.id = std::move(captured_);
        break;
      case Member::Params:
        if (!captured_.is_null()) request_.params = std::move(captured_);
        break;
      case Member::Unknown:
        break;
    }
  }
  slot_ = Slot::None;
}

template <typename Describe, typename Deliver>
bool RequestEvents::scalar(Describe describe, bool is_number, Deliver deliver, bool is_string) {
  const std::size_t end =
      is_number ? progress_.number_end(progress_.value_start()) : progress_.pulled();
  if (progress_.depth() == 0) {
    return fail(fmt::format("invalid type: {}, expected struct JsonRpcRequest", describe()),
                progress_.column_at(end));
  }
  const bool member_value = at_request_level();
  if (member_value && !begin_member(is_string, describe, progress_.column_at(end))) return false;
  if (slot_ == Slot::Capture && !deliver(*builder_)) return too_large();
  if (member_value) end_member();
  progress_.value_done(end, is_number);
  return true;
}

bool RequestEvents::string(std::string& value) {
  return scalar([&value] { return "string " + quoted_for_fault(value); }, false,
                [&value](Builder& b) { return b.string(value); }, /*is_string=*/true);
}

bool RequestEvents::key(std::string& name) {
  if (progress_.depth() == 1) {
    next_member_ = member_named(name);
    if (next_member_ != Member::Unknown) {
      bool& seen = seen_[static_cast<std::size_t>(next_member_)];
      if (seen) {
        return fail(fmt::format("duplicate field `{}`", name),
                    progress_.column_at(progress_.pulled()));
      }
      seen = true;
    }
  } else if (slot_ == Slot::Capture && !builder_->key(name)) {
    return too_large();
  }
  progress_.key_done();
  return true;
}

bool RequestEvents::open(bool is_object) {
  if (progress_.depth() == 0) {
    array_form_ = !is_object;
  } else if (at_request_level()) {
    const auto describe = [is_object] { return std::string(is_object ? "map" : "sequence"); };
    if (!begin_member(/*is_string=*/false, describe, progress_.pulled())) return false;
  }
  if (slot_ == Slot::Capture) {
    if (progress_.depth() + 1 > kMaxRequestNesting) {
      return fail("recursion limit exceeded", progress_.pulled());
    }
    const bool started = is_object ? builder_->start_object(static_cast<std::size_t>(-1))
                                   : builder_->start_array(static_cast<std::size_t>(-1));
    if (!started) return too_large();
  }
  progress_.opened(is_object);
  return true;
}

bool RequestEvents::close() {
  // closed() leaves the container first, so the depth() tests below see the level around it: 0
  // after the request's own end, 1 after the end of a member's value.
  const bool is_object = progress_.closed();
  if (progress_.depth() == 0) {
    // The request container itself.
    if (array_form_ && elements_ < kArrayFormLength) {
      // For example, ["2.0",7] ends with elements_ at 2 and reports "invalid length 2".
      return fail(fmt::format("invalid length {}, expected struct JsonRpcRequest with 4 elements",
                              elements_),
                  progress_.pulled());
    }
    // In the object form id and params may be missing. The order decides the text: {} reports
    // jsonrpc, not method. The array form needs no such test, as its length was checked above.
    for (const Member required : {Member::Jsonrpc, Member::Method}) {
      if (!array_form_ && !seen_[static_cast<std::size_t>(required)]) {
        return fail(fmt::format("missing field `{}`", member_name(required)), progress_.pulled());
      }
    }
  } else if (slot_ == Slot::Capture) {
    if (is_object) {
      builder_->end_object();
    } else {
      builder_->end_array();
    }
  }
  // Runs after the builder has had the closing event, so the tree is whole when end_member moves
  // it.
  if (progress_.depth() == 1 && slot_ != Slot::None) end_member();
  progress_.value_done(progress_.pulled());
  return true;
}

bool RequestEvents::parse_error(std::size_t position, const std::string& /*token*/,
                                const json_library::ParseException& error) {
  if (!fault_) {
    const bool after_request_array =
        array_form_ && progress_.depth() == 1 && elements_ == kArrayFormLength;
    fault_ = describe_syntax_fault(progress_, position, error, after_request_array);
  }
  return false;
}

Result<JsonRpcRequest> RequestEvents::finish(bool parsed) {
  if (fault_) return Error{std::move(*fault_), {}};
  // Handlers that return false have set fault_ first, so this is a fallback that keeps a failed
  // parse from passing as a request.
  if (!parsed) return Error{"expected value at line 1 column 1", {}};
  return std::move(request_);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Result<JsonRpcRequest> decode_request(std::string_view line, std::size_t tree_budget) {
  if (auto plain = decode_plain_request(line, tree_budget)) return std::move(*plain);
  return decode_request_in_full(line, tree_budget);
}

Result<JsonRpcRequest> decode_request_in_full(std::string_view line, std::size_t tree_budget) {
  // nlohmann skips a leading byte-order mark; a message line may not hold one.
  if (line.starts_with(kByteOrderMark)) return Error{"expected value at line 1 column 1", {}};

  LineProgress progress(line);
  RequestEvents events(progress, tree_budget);
  const bool parsed = json::sax_parse(progress.begin(), progress.end(), &events,
                                      json::input_format_t::json, /*strict=*/true);
  return events.finish(parsed);
}

}  // namespace tessaly::mcp
