#include "engine/run_fields.h"

#include <utility>

#include "text/json_document.h"
#include "text/json_member.h"
#include "text/member_scanner.h"
#include "text/plain_json.h"

namespace tessaly {

namespace {

// The usual request shape, read at the start of `text`; nullopt where it is
// not that shape. `end` is where the object ends.
std::optional<RunFields> read_plain_fields(std::string_view text, std::size_t& end) {
  MemberScanner scanner(text);
  RunFields fields;
  const bool read = scanner.read_object([&](std::string_view name) {
    if (name == "workflow_id" && !fields.workflow_id) {
      fields.workflow_id = scanner.plain_string();
      return fields.workflow_id.has_value();
    }
    if (name == "payload" && !fields.payload) {
      // The request object is the first level of the document.
      fields.payload = scanner.plain_value(kMaxJsonDepth - 1);
      return fields.payload.has_value();
    }
    return false;
  });
  if (!read) return std::nullopt;
  end = scanner.position();
  return fields;
}

// The fields of a document read whole.
RunFields fields_of(nlohmann::json document) {
  RunFields fields;
  fields.document = std::move(document);
  if (const nlohmann::json* id = find_member(fields.document, "workflow_id");
      id != nullptr && id->is_string()) {
    fields.workflow_id = id->get_ref<const std::string&>();
  }
  if (nlohmann::json* payload = find_member(fields.document, "payload")) {
    fields.payload = std::move(*payload);
  }
  return fields;
}

}  // namespace

RunFields read_run_fields(std::string_view text) {
  std::size_t end = 0;
  if (auto plain = read_plain_fields(text, end)) {
    if (MemberScanner(text.substr(end)).at_end()) return std::move(*plain);
  }
  return read_run_fields_in_full(text);
}

RunFields read_run_fields_in_full(std::string_view text) {
  return fields_of(parse_json_document(text).value_or(nlohmann::json::object()));
}

std::optional<RunFields> read_plain_run_fields_prefix(std::string_view text, std::size_t& end) {
  if (auto plain = read_plain_fields(text, end)) return plain;
  auto document = read_plain_json_prefix(text, kMaxJsonDepth, end);
  if (!document) return std::nullopt;
  return fields_of(std::move(*document));
}

}  // namespace tessaly
