// The PAYLOAD text of `run` under arbitrary input: it becomes the JSON
// document it holds, or {"raw": text} when it holds none, and the workflow
// runs with it. Checked against nlohmann's own reader, and the program's JSON
// writers (the HUD's compact form, the MCP bridge's pretty record form)
// against nlohmann's writer, which they promise to match byte for byte.
// Those comparisons with nlohmann are the costly part: they run on a sample
// of inputs here and on every input in run_payload_oracle_fuzzer. Every
// input runs the workflow and takes its payload through the program's own
// writer and reader.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/executor.h"
#include "engine/record_json.h"
#include "fuzz_check.h"
#include "fuzz_engine.h"
#include "main/console_commands.h"
#include "text/json_document.h"
#include "text/json_text.h"
#include "text/utf8_text.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using tessaly::fuzzing::check;

constexpr std::string_view kWorkflowId = "recipe_kb1_corvane";
constexpr int kPrettyIndent = 2;

// The document nlohmann reads from `text` (no depth limit), and how deeply
// its arrays and objects nest.
struct Reading {
  std::optional<json> document;
  std::size_t depth = 0;
};

Reading read_with_nlohmann(std::string_view text) {
  Reading reading;
  const json::parser_callback_t measure = [&reading](int depth, json::parse_event_t event,
                                                     json& /*parsed*/) {
    if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
      reading.depth = std::max(reading.depth, static_cast<std::size_t>(depth) + 1);
    }
    return true;
  };
  json value = json::parse(text.begin(), text.end(), measure, /*allow_exceptions=*/false);
  if (!value.is_discarded()) reading.document = std::move(value);
  return reading;
}

template <typename Json>
std::string nlohmann_text(const Json& value, int indent) {
  return value.dump(indent, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

// The fast writer matches nlohmann's, compact and pretty, and its output
// reads back as the same text.
void check_writer(const json& value) {
  const std::string expected = nlohmann_text(value, -1);
  std::string compact;
  tessaly::append_json(compact, value);
  check(compact == expected, "compact text matches nlohmann", compact);
  check(tessaly::is_valid_utf8(compact), "compact text is UTF-8", compact);

  const json reread = json::parse(compact, nullptr, /*allow_exceptions=*/false);
  check(!reread.is_discarded(), "compact text reads back", compact);
  check(nlohmann_text(reread, -1) == compact, "compact text survives a round trip", compact);

  std::string pretty;
  tessaly::append_json(pretty, value, kPrettyIndent);
  check(pretty == nlohmann_text(value, kPrettyIndent), "pretty text matches nlohmann", pretty);
}

void check_payload(std::string_view text, const json& payload) {
  const Reading reading = read_with_nlohmann(text);
  // A raw NUL ends nlohmann's input early; no JSON text holds one.
  const bool is_document = reading.document && reading.depth <= tessaly::kMaxJsonDepth &&
                           text.find('\0') == std::string_view::npos;
  if (is_document) {
    check(payload == *reading.document, "a JSON document is the payload itself", text);
  } else {
    check(payload == json{{"raw", std::string(text)}}, "other text is the payload {\"raw\": text}",
          text);
  }
}

// The payload written by the program and read back by it is itself. Only
// for UTF-8 text (the parser refuses any other PAYLOAD): the writer turns
// bytes that are not UTF-8 into U+FFFD.
void check_own_round_trip(const json& payload) {
  std::string text;
  tessaly::append_json(text, payload);
  const auto reread = tessaly::parse_json_document(text);
  check(reread && *reread == payload, "the payload's text reads back as the payload", text);
}

void check_execution(tessaly::Engine& engine, const json& payload, bool deep) {
  auto result = tessaly::execute_workflow(engine, kWorkflowId, payload);
  check(result.ok(), "the catalog workflow runs", kWorkflowId);
  const tessaly::ExecutionResult& execution = *result.value();
  check(!execution.steps.empty() && execution.steps.front().input_data->is_plain() &&
            execution.steps.front().input_data->plain_value() == payload,
        "the first step's input is the payload", nlohmann_text(payload, -1));
  if (!deep) return;

  // The HUD's form: a value tree with sorted keys, written compactly.
  check_writer(json(execution));
  // The MCP bridge's form: the record's own member order, pretty.
  std::string pretty;
  tessaly::append_pretty(pretty, execution);
  check(pretty == nlohmann_text(ordered_json(execution), kPrettyIndent),
        "pretty record text matches nlohmann", pretty);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tessaly::EngineHandle engine = tessaly::fuzzing::settled_engine();
  const std::string text(reinterpret_cast<const char*>(data), size);

  const json payload = tessaly::run_payload(text);
  const bool deep = tessaly::fuzzing::oracle_runs(text);
  if (tessaly::is_valid_utf8(text)) check_own_round_trip(payload);
  if (deep) {
    check_payload(text, payload);
    check_writer(payload);
  }
  check_execution(*engine, payload, deep);
  return 0;
}
