// The program's JSON writers against nlohmann's dump, byte for byte, on
// values built from the input rather than read from JSON text, so they hold
// what no text reads back as: strings that are not UTF-8, NaN and the
// infinities, every control character, the extremes of each number type.
// Compared: append_json (compact and pretty, at a depth, as text and as
// string content), append_json_string, and the record writers the replies
// go through (append_compact for the HUD, append_pretty for the MCP bridge)
// on an execution that carried the value as its payload.

#include <fuzzer/FuzzedDataProvider.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/executor.h"
#include "engine/record_json.h"
#include "fuzz_check.h"
#include "fuzz_engine.h"
#include "text/json_text.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using tessaly::fuzzing::check;

constexpr unsigned kDeepest = 10;
constexpr std::size_t kMostMembers = 6;
constexpr std::size_t kLongestText = 64;
constexpr std::string_view kWorkflowId = "recipe_kb1_corvane";

std::string some_text(FuzzedDataProvider& input) {
  return input.ConsumeRandomLengthString(kLongestText);
}

double some_double(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 4)) {
    case 0:
      return std::numeric_limits<double>::quiet_NaN();
    case 1:
      return std::numeric_limits<double>::infinity();
    case 2:
      return -std::numeric_limits<double>::infinity();
    case 3:
      return input.ConsumeFloatingPoint<double>();
    default:
      return input.ConsumeProbability<double>() * 1e6;
  }
}

json some_value(FuzzedDataProvider& input, unsigned depth) {
  const int kind = input.ConsumeIntegralInRange(0, depth < kDeepest ? 8 : 6);
  switch (kind) {
    case 0:
      return nullptr;
    case 1:
      return input.ConsumeBool();
    case 2:
      return input.ConsumeIntegral<std::int64_t>();
    case 3:
      return input.ConsumeIntegral<std::uint64_t>();
    case 4:
      return some_double(input);
    case 5:
    case 6:
      return some_text(input);
    case 7: {
      json array = json::array();
      const std::size_t size = input.ConsumeIntegralInRange<std::size_t>(0, kMostMembers);
      for (std::size_t i = 0; i < size && input.remaining_bytes() > 0; ++i)
        array.push_back(some_value(input, depth + 1));
      return array;
    }
    default: {
      json object = json::object();
      const std::size_t size = input.ConsumeIntegralInRange<std::size_t>(0, kMostMembers);
      for (std::size_t i = 0; i < size && input.remaining_bytes() > 0; ++i) {
        std::string key = some_text(input);
        object[std::move(key)] = some_value(input, depth + 1);
      }
      return object;
    }
  }
}

template <typename Json>
std::string nlohmann_text(const Json& value, int indent) {
  return value.dump(indent, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

// nlohmann's text of `value` as it sits `depth` levels deep in a pretty
// document: every line after the first indented by the enclosing levels.
std::string nested_text(const json& value, int indent, unsigned depth) {
  const std::string text = nlohmann_text(value, indent);
  if (indent < 0) return text;
  const std::string margin(static_cast<std::size_t>(indent) * depth, ' ');
  std::string nested;
  for (const char c : text) {
    nested += c;
    if (c == '\n') nested += margin;
  }
  return nested;
}

void check_value_writer(const json& value, int indent, unsigned depth) {
  const std::string expected = nested_text(value, indent, depth);
  std::string text;
  tessaly::append_json(text, value, indent, depth);
  check(text == expected, "append_json matches nlohmann's dump", text + "\n---\n" + expected);

  std::string content;
  tessaly::append_json(content, value, indent, depth, tessaly::JsonForm::StringContent);
  const std::string quoted = nlohmann_text(json(expected), -1);
  check(content == std::string_view(quoted).substr(1, quoted.size() - 2),
        "append_json as string content is its text escaped once more", content);
}

void check_string_writer(const std::string& text) {
  std::string written;
  tessaly::append_json_string(written, text);
  check(written == nlohmann_text(json(text), -1), "append_json_string matches nlohmann", written);
  std::string content;
  tessaly::append_string_content(content, text);
  check(content == std::string_view(written).substr(1, written.size() - 2),
        "string content is the string without its quotation marks", content);
}

void check_record_writers(tessaly::Engine& engine, const json& payload) {
  auto result = tessaly::execute_workflow(engine, kWorkflowId, payload);
  check(result.ok(), "the catalog workflow runs", kWorkflowId);
  const std::shared_ptr<const tessaly::ExecutionResult>& execution = result.value();

  std::string compact;
  tessaly::append_compact(compact, *execution);
  check(compact == nlohmann_text(json(*execution), -1),
        "the HUD's compact record text matches nlohmann", compact);
  std::string history;
  tessaly::append_compact(history, std::vector{execution, execution});
  check(history == nlohmann_text(json(std::vector{execution, execution}), -1),
        "the HUD's compact history text matches nlohmann", history);
  std::string pretty;
  tessaly::append_pretty(pretty, *execution);
  check(pretty == nlohmann_text(ordered_json(*execution), 2),
        "the MCP bridge's pretty record text matches nlohmann", pretty);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tessaly::EngineHandle engine = tessaly::fuzzing::settled_engine();
  FuzzedDataProvider input(data, size);
  const int indent = input.ConsumeIntegralInRange(-1, 4);
  const unsigned depth = input.ConsumeIntegralInRange(0u, 3u);
  const json value = some_value(input, 0);

  check_value_writer(value, indent, depth);
  if (value.is_string()) check_string_writer(value.get<std::string>());
  check_record_writers(*engine, value);
  return 0;
}
