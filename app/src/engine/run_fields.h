#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tessaly {

// What a run request asks for: the body of POST /api/run, or the arguments
// of the MCP run tool. Either is one JSON document; anything unparsable
// counts as {}.
struct RunFields {
  RunFields() = default;
  RunFields(RunFields&&) = default;
  RunFields& operator=(RunFields&&) = default;
  // Not copied: a copy's workflow_id would view the original's document.
  RunFields(const RunFields&) = delete;
  RunFields& operator=(const RunFields&) = delete;

  // "workflow_id" when it is a string; views into the text or `document`.
  std::optional<std::string_view> workflow_id;
  std::optional<nlohmann::json> payload;  // "payload" when present
  // The whole document, when it was read whole (see read_run_fields).
  nlohmann::json document;
};

// The request most clients send, {"workflow_id": "<printable ASCII without
// escapes>", "payload": <value>} with either member or both, each once, in
// any order, is read in one pass without building the object around them
// (the payload by the plain reader, text/plain_json.h); every other text is
// read whole. Both give the same fields.
RunFields read_run_fields(std::string_view text);

// The whole-document reading alone.
RunFields read_run_fields_in_full(std::string_view text);

// The fields of the value at the start of `text`, which may go on after it,
// when the plain reader takes that value (the arguments inside an MCP
// request's params), read into `fields` (fresh): the usual shape in one
// pass, any other built whole. `end` is where the value ends; false when
// the plain reader would not take it.
bool read_plain_run_fields_prefix(std::string_view text, std::size_t& end, RunFields& fields);

}  // namespace tessaly
