#include "mcp/request_decoder.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaly::mcp {

namespace {

using nlohmann::json;

// The four members of a request, in the order of the array form.
enum class Member { Jsonrpc, Id, Method, Params, Unknown };
constexpr std::size_t kArrayFormLength = 4;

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

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A char iterator that publishes how far the reader has pulled, so that the
// event handler can tell where in the line each event and fault lies.
class TrackedIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackedIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}

  reference operator*() const { return *at_; }
  TrackedIterator& operator++() {
    *furthest_ = ++at_;
    return *this;
  }
  TrackedIterator operator++(int) {
    TrackedIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char** furthest_;
};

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
  if (const auto plus = text.find("e+"); plus != std::string::npos) text.erase(plus + 1, 1);
  return fmt::format("floating point `{}`", text);
}

// What the reader expects next, so that a fault can be described by what was
// found in its place.
enum class Expect { Request, FirstKey, Colon, NextMember, FirstElement, NextElement, End };

// Receives nlohmann's parse events for one line and builds the request
// directly from them: the members are checked as they arrive, `id` and
// `params` are built as value trees (depth-limited), unknown members are
// skipped without building anything.
class RequestEvents {
 public:
  using Builder = nlohmann::detail::json_sax_dom_parser<json>;

  RequestEvents(std::string_view line, const char* const* furthest)
      : line_(line), furthest_(furthest) {}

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
  bool binary(json::binary_t& /*value*/) { return fail("unexpected binary value", pulled()); }
  bool key(std::string& name);
  bool start_object(std::size_t /*size*/) { return open(/*is_object=*/true); }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(/*is_object=*/false); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error);

  // The decoded request, or the fault that stopped decoding.
  Result<JsonRpcRequest> finish(bool parsed);

 private:
  // Where the value being read goes.
  enum class Slot { None, Capture, Skip };

  // Bytes of the line the reader has pulled so far.
  std::size_t pulled() const { return static_cast<std::size_t>(*furthest_ - line_.data()); }
  // The column of byte `offset` (0-based), capped at the end of the line
  // since a fault found by running out of input lies at its last byte.
  std::size_t column_at(std::size_t offset) const {
    return std::max<std::size_t>(1, std::min(offset + 1, line_.size()));
  }
  bool fail(std::string_view description, std::size_t column) {
    if (!fault_) fault_ = fmt::format("{} at line 1 column {}", description, column);
    return false;
  }

  std::size_t skip_space(std::size_t offset) const;
  std::size_t value_start() const;
  std::size_t number_end(std::size_t at) const;
  bool leading_zero_at(std::size_t at) const;
  bool at_request_level() const { return open_objects_.size() == 1 && slot_ == Slot::None; }
  void value_done(std::size_t end, bool is_number = false);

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

  // Describes a syntax fault by what the line holds where it was found.
  std::string describe_syntax_fault(std::size_t position, const nlohmann::detail::exception& error);
  std::string describe_bad_value(std::size_t at, bool at_end,
                                 const nlohmann::detail::exception& error) const;

  std::string_view line_;
  const char* const* furthest_;
  std::optional<std::string> fault_;

  // Structure read so far: one entry per open container, true for objects.
  std::vector<bool> open_objects_;
  Expect expect_ = Expect::Request;
  std::size_t last_end_ = 0;  // offset just past the last complete token
  bool last_was_number_ = false;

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

std::size_t RequestEvents::skip_space(std::size_t offset) const {
  while (offset < line_.size() && is_json_space(line_[offset])) ++offset;
  return offset;
}

// Where the value just read began: after the last complete token and the
// comma or colon that follows it.
std::size_t RequestEvents::value_start() const {
  std::size_t at = skip_space(last_end_);
  if (at < line_.size() && (line_[at] == ',' || line_[at] == ':')) at = skip_space(at + 1);
  return at;
}

// The end of the number token at `at`. The reader pulls a byte past a number
// to see where it ends, so its progress does not tell.
std::size_t RequestEvents::number_end(std::size_t at) const {
  const auto digits = [&] {
    while (at < line_.size() && is_digit(line_[at])) ++at;
  };
  if (at < line_.size() && line_[at] == '-') ++at;
  if (at < line_.size() && line_[at] == '0') {
    ++at;
  } else {
    digits();
  }
  if (at < line_.size() && line_[at] == '.') {
    ++at;
    digits();
  }
  if (at < line_.size() && (line_[at] == 'e' || line_[at] == 'E')) {
    ++at;
    if (at < line_.size() && (line_[at] == '+' || line_[at] == '-')) ++at;
    digits();
  }
  return at;
}

// A digit right after a number can only follow a leading zero ("01"), which
// the reader takes for two tokens.
bool RequestEvents::leading_zero_at(std::size_t at) const {
  return last_was_number_ && at == last_end_ && at < line_.size() && is_digit(line_[at]);
}

void RequestEvents::value_done(std::size_t end, bool is_number) {
  last_end_ = end;
  last_was_number_ = is_number;
  if (open_objects_.empty()) {
    expect_ = Expect::End;
  } else {
    expect_ = open_objects_.back() ? Expect::NextMember : Expect::NextElement;
  }
}

template <typename Describe>
bool RequestEvents::begin_member(bool is_string, Describe describe, std::size_t fault_column) {
  member_ = next_member_;
  if (array_form_) {
    if (elements_ == kArrayFormLength) {
      // A fifth element: the fault lies where it begins, after the comma.
      std::size_t at = skip_space(last_end_);
      if (at < line_.size() && line_[at] == ',') at = skip_space(at + 1);
      return fail("trailing characters", column_at(at));
    }
    member_ = static_cast<Member>(elements_++);
  }
  if ((member_ == Member::Jsonrpc || member_ == Member::Method) && !is_string) {
    return fail(fmt::format("invalid type: {}, expected a string", describe()), fault_column);
  }
  slot_ = member_ == Member::Unknown ? Slot::Skip : Slot::Capture;
  if (slot_ == Slot::Capture) {
    captured_ = json();
    builder_.emplace(captured_, /*allow_exceptions=*/false);
  }
  return true;
}

void RequestEvents::end_member() {
  if (slot_ == Slot::Capture) {
    builder_.reset();
    switch (member_) {
      case Member::Jsonrpc:
        request_.jsonrpc = std::move(captured_.get_ref<std::string&>());
        break;
      case Member::Method:
        request_.method = std::move(captured_.get_ref<std::string&>());
        break;
      case Member::Id:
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
  const std::size_t end = is_number ? number_end(value_start()) : pulled();
  if (open_objects_.empty()) {
    return fail(fmt::format("invalid type: {}, expected struct JsonRpcRequest", describe()),
                column_at(end));
  }
  const bool member_value = at_request_level();
  if (member_value && !begin_member(is_string, describe, column_at(end))) return false;
  if (slot_ == Slot::Capture) deliver(*builder_);
  if (member_value) end_member();
  value_done(end, is_number);
  return true;
}

bool RequestEvents::string(std::string& value) {
  return scalar([&value] { return "string " + quoted_for_fault(value); }, false,
                [&value](Builder& b) { return b.string(value); }, /*is_string=*/true);
}

bool RequestEvents::key(std::string& name) {
  if (open_objects_.size() == 1) {
    next_member_ = member_named(name);
    if (next_member_ != Member::Unknown) {
      bool& seen = seen_[static_cast<std::size_t>(next_member_)];
      if (seen) return fail(fmt::format("duplicate field `{}`", name), column_at(pulled()));
      seen = true;
    }
  } else if (slot_ == Slot::Capture) {
    builder_->key(name);
  }
  last_end_ = pulled();
  expect_ = Expect::Colon;
  return true;
}

bool RequestEvents::open(bool is_object) {
  if (open_objects_.empty()) {
    array_form_ = !is_object;
  } else if (at_request_level()) {
    const auto describe = [is_object] { return std::string(is_object ? "map" : "sequence"); };
    if (!begin_member(/*is_string=*/false, describe, pulled())) return false;
  }
  if (slot_ == Slot::Capture) {
    if (open_objects_.size() + 1 > kMaxRequestNesting) {
      return fail("recursion limit exceeded", pulled());
    }
    if (is_object) {
      builder_->start_object(static_cast<std::size_t>(-1));
    } else {
      builder_->start_array(static_cast<std::size_t>(-1));
    }
  }
  open_objects_.push_back(is_object);
  last_end_ = pulled();
  expect_ = is_object ? Expect::FirstKey : Expect::FirstElement;
  return true;
}

bool RequestEvents::close() {
  const bool is_object = open_objects_.back();
  open_objects_.pop_back();
  if (open_objects_.empty()) {
    // The request container itself.
    if (array_form_ && elements_ < kArrayFormLength) {
      return fail(fmt::format("invalid length {}, expected struct JsonRpcRequest with 4 elements",
                              elements_),
                  pulled());
    }
    for (const Member required : {Member::Jsonrpc, Member::Method}) {
      if (!array_form_ && !seen_[static_cast<std::size_t>(required)]) {
        return fail(fmt::format("missing field `{}`", member_name(required)), pulled());
      }
    }
  } else if (slot_ == Slot::Capture) {
    if (is_object) {
      builder_->end_object();
    } else {
      builder_->end_array();
    }
  }
  if (open_objects_.size() == 1 && slot_ != Slot::None) end_member();
  value_done(pulled());
  return true;
}

bool RequestEvents::parse_error(std::size_t position, const std::string& /*token*/,
                                const nlohmann::detail::exception& error) {
  if (!fault_) fault_ = describe_syntax_fault(position, error);
  return false;
}

// nlohmann's own texts name the states of its parser; these name what the
// line holds where the fault lies.
std::string RequestEvents::describe_syntax_fault(std::size_t position,
                                                 const nlohmann::detail::exception& error) {
  // The reader counts a read that ran into the end of the line as one more byte.
  const bool at_end = position > pulled();
  const std::size_t end_column = column_at(line_.size());
  const auto fault = [](std::string_view description, std::size_t column) {
    return fmt::format("{} at line 1 column {}", description, column);
  };
  const auto found = [this](std::size_t offset) {
    return offset < line_.size() ? line_[offset] : '\0';
  };
  const bool after_request_array =
      array_form_ && open_objects_.size() == 1 && elements_ == kArrayFormLength;

  // Find where the broken token begins by walking from the last good one.
  std::size_t at = skip_space(last_end_);
  const bool line_ends = at == line_.size();
  switch (expect_) {
    case Expect::Request:
      break;
    case Expect::End:
      if (leading_zero_at(at)) return fault("invalid number", column_at(at));
      return fault("trailing characters", column_at(at));
    case Expect::FirstKey:
      if (line_ends) return fault("EOF while parsing an object", end_column);
      if (found(at) != '"') return fault("key must be a string", column_at(at));
      break;
    case Expect::Colon:
      if (line_ends) return fault("EOF while parsing an object", end_column);
      if (found(at) != ':') return fault("expected `:`", column_at(at));
      at = skip_space(at + 1);
      if (at == line_.size()) return fault("EOF while parsing a value", end_column);
      break;
    case Expect::NextMember:
      if (line_ends) return fault("EOF while parsing an object", end_column);
      if (leading_zero_at(at)) return fault("invalid number", column_at(at));
      if (found(at) != ',') return fault("expected `,` or `}`", column_at(at));
      at = skip_space(at + 1);
      if (at == line_.size()) return fault("EOF while parsing a value", end_column);
      if (found(at) == '}') return fault("trailing comma", column_at(at));
      if (found(at) != '"') return fault("key must be a string", column_at(at));
      break;
    case Expect::FirstElement:
      if (line_ends) return fault("EOF while parsing a list", end_column);
      break;
    case Expect::NextElement:
      if (line_ends) return fault("EOF while parsing a list", end_column);
      if (leading_zero_at(at)) return fault("invalid number", column_at(at));
      if (found(at) != ',') {
        return fault(after_request_array ? "trailing characters" : "expected `,` or `]`",
                     column_at(at));
      }
      at = skip_space(at + 1);
      if (found(at) == ']') return fault("trailing comma", column_at(at));
      // A request array takes no fifth element, whatever it would have been.
      if (after_request_array) return fault("trailing characters", column_at(at));
      if (at == line_.size()) return fault("EOF while parsing a value", end_column);
      break;
  }
  return describe_bad_value(at, at_end, error);
}

// A value (or key) begins at `at` and the reader could not read it.
std::string RequestEvents::describe_bad_value(std::size_t at, bool at_end,
                                              const nlohmann::detail::exception& error) const {
  // The reader stops on the first byte that cannot continue the token.
  const std::size_t stopped = std::max<std::size_t>(pulled(), 1);
  const std::size_t end_column = column_at(line_.size());
  const auto fault = [](std::string_view description, std::size_t column) {
    return fmt::format("{} at line 1 column {}", description, column);
  };
  const auto says = [what = std::string_view(error.what())](std::string_view text) {
    return what.find(text) != std::string_view::npos;
  };

  constexpr int kNumberOverflow = 406;
  if (error.id == kNumberOverflow) return fault("number out of range", number_end(at));

  if (at == line_.size()) return fault("EOF while parsing a value", end_column);
  const char first = line_[at];
  if (first == '"') {
    if (at_end) return fault("EOF while parsing a string", end_column);
    if (says("control character")) {
      return fault("control character (\\u0000-\\u001F) found while parsing a string", stopped);
    }
    if (says("surrogate U+D800..U+DBFF")) {
      return fault("lone leading surrogate in hex escape", stopped);
    }
    if (says("surrogate U+DC00..U+DFFF") || says("ill-formed UTF-8")) {
      return fault("invalid unicode code point", stopped);
    }
    return fault("invalid escape", stopped);
  }
  if (at_end && (first == 't' || first == 'f' || first == 'n' || first == '-' || is_digit(first))) {
    return fault("EOF while parsing a value", end_column);
  }
  if (first == 't' || first == 'f' || first == 'n') return fault("expected ident", stopped);
  if (first == '-' || is_digit(first)) return fault("invalid number", stopped);
  return fault("expected value", column_at(at));
}

Result<JsonRpcRequest> RequestEvents::finish(bool parsed) {
  if (fault_) return Error{std::move(*fault_), {}};
  if (!parsed) return Error{"expected value at line 1 column 1", {}};
  return std::move(request_);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Result<JsonRpcRequest> decode_request(std::string_view line) {
  // nlohmann skips a leading byte-order mark; a request line may not hold one.
  if (line.starts_with(kByteOrderMark)) return Error{"expected value at line 1 column 1", {}};

  const char* furthest = line.data();
  RequestEvents events(line, &furthest);
  const TrackedIterator first(line.data(), &furthest);
  const TrackedIterator last(line.data() + line.size(), &furthest);
  const bool parsed =
      json::sax_parse(first, last, &events, json::input_format_t::json, /*strict=*/true);
  return events.finish(parsed);
}

}  // namespace tessaly::mcp
