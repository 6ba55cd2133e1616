#include "text/json_document.h"

#include <nlohmann/json.hpp>
#include <string>

#include "text/budgeted_tree_builder.h"
#include "text/json_library.h"
#include "text/plain_json.h"

namespace tessaly {

namespace {

using nlohmann::json;

// Builds the value tree like nlohmann's own DOM builder, but refuses to open
// a level deeper than the limit, so hostile input cannot build a tree too
// deep to copy, print or free without exhausting the stack.
class DepthLimitedBuilder {
 public:
  DepthLimitedBuilder(json& result, std::size_t max_depth)
      : dom_(result, /*allow_exceptions=*/false), max_depth_(max_depth) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(json::number_float_t value, const std::string& text) {
    return dom_.number_float(value, text);
  }
  bool string(std::string& value) { return dom_.string(value); }
  bool binary(json::binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t size) { return open() && dom_.start_object(size); }
  bool key(std::string& value) { return dom_.key(value); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) { return open() && dom_.start_array(size); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& last_token,
                   const json_library::ParseException& error) {
    failed_ = true;
    return dom_.parse_error(position, last_token, error);
  }

  bool failed() const { return failed_ || dom_.is_errored(); }

 private:
  bool open() {
    if (++depth_ > max_depth_) {
      failed_ = true;
      return false;
    }
    return true;
  }

  json_library::DomBuilder dom_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  bool failed_ = false;
};

}  // namespace

std::optional<json> parse_json_document(std::string_view text, std::size_t max_depth) {
  if (auto plain = read_plain_json(text, max_depth)) return plain;
  // nlohmann's reader stops at a NUL byte as if the input ended there, which
  // would accept "123<NUL>garbage". JSON text never holds a raw NUL.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  json result;
  DepthLimitedBuilder builder(result, max_depth);
  const bool parsed = json::sax_parse(text.begin(), text.end(), &builder,
                                      json::input_format_t::json, /*strict=*/true);
  if (!parsed || builder.failed()) return std::nullopt;
  return result;
}

std::optional<json> parse_json_document(std::string_view text, TreeBudget& budget) {
  json tree;
  BudgetedTreeBuilder builder(tree, budget);
  const bool parsed = json::sax_parse(text.begin(), text.end(), &builder,
                                      json::input_format_t::json, /*strict=*/true);
  if (!parsed || builder.is_errored()) return std::nullopt;
  return tree;
}

}  // namespace tessaly
