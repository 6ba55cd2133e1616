#include "engine/run_fields.h"

#include <utility>

#include "text/json_document.h"
#include "text/json_member.h"
#include "text/member_scanner.h"
#include "text/plain_json.h"

namespace tessaly {

namespace {

// The usual request shape, read at the start of `text` into `fields`
// (fresh); false where it is not that shape. `end` is where the object ends.
// Read in place: the payload is moved nowhere on its way to the run.
bool read_plain_fields(std::string_view text, std::size_t& end, RunFields& fields) {
  MemberScanner scanner(text);
  const bool read = scanner.read_object([&](std::string_view name) {
    if (name == "workflow_id" && !fields.workflow_id) {
      fields.workflow_id = scanner.plain_string();
      return fields.workflow_id.has_value();
    }
    if (name == "payload" && !fields.payload) {
      // The request object is the first level of the document.
      if (scanner.plain_value(kMaxJsonDepth - 1, fields.payload.emplace())) return true;
      fields.payload.reset();
      return false;
    }
    return false;
  });
  if (!read) return false;
  end = scanner.position();
  return true;
}

// The fields of a document read whole, into `fields` (fresh).
void read_fields_of(nlohmann::json document, RunFields& fields) {
  fields.document = std::move(document);
  if (const nlohmann::json* id = find_member(fields.document, "workflow_id");
      id != nullptr && id->is_string()) {
    fields.workflow_id = id->get_ref<const std::string&>();
  }
  if (nlohmann::json* payload = find_member(fields.document, "payload")) {
    fields.payload = std::move(*payload);
  }
}

}  // namespace

RunFields read_run_fields(std::string_view text) {
  RunFields fields;
  std::size_t end = 0;
  if (!read_plain_fields(text, end, fields) || !MemberScanner(text.substr(end)).at_end()) {
    fields = read_run_fields_in_full(text);
  }
  return fields;
}

RunFields read_run_fields_in_full(std::string_view text) {
  RunFields fields;
  read_fields_of(parse_json_document(text).value_or(nlohmann::json::object()), fields);
  return fields;
}

bool read_plain_run_fields_prefix(std::string_view text, std::size_t& end, RunFields& fields) {
  if (read_plain_fields(text, end, fields)) return true;
  fields = RunFields();
  auto document = read_plain_json_prefix(text, kMaxJsonDepth, end);
  if (!document) return false;
  read_fields_of(std::move(*document), fields);
  return true;
}

}  // namespace tessaly
