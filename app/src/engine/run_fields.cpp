#include "engine/run_fields.h"

#include <utility>

#include "text/json_document.h"
#include "text/json_member.h"
#include "text/plain_cursor.h"
#include "text/plain_json.h"

namespace tessaly {

namespace {

// Walks the usual request shape; any step it cannot take gives the text up
// to the whole-document reading.
class QuickRunRequest : public PlainCursor {
 public:
  explicit QuickRunRequest(std::string_view text) : PlainCursor(text) {}

  std::optional<RunFields> read() {
    RunFields fields;
    const bool read = read_members([&](std::string_view name) {
      if (name == "workflow_id" && !fields.workflow_id) {
        fields.workflow_id = plain_string();
        return fields.workflow_id.has_value();
      }
      if (name == "payload" && !fields.payload) {
        skip_space();
        std::size_t length = 0;
        // The request object is the first level of the document.
        fields.payload = read_plain_json_prefix(text_.substr(at_), kMaxJsonDepth - 1, length);
        at_ += length;
        return fields.payload.has_value();
      }
      return false;
    });
    if (!read || !at_end()) return std::nullopt;
    return fields;
  }
};

}  // namespace

RunFields read_run_fields(std::string_view text) {
  if (auto quick = QuickRunRequest(text).read()) return std::move(*quick);
  return read_run_fields_in_full(text);
}

RunFields read_run_fields_in_full(std::string_view text) {
  RunFields fields;
  fields.document = parse_json_document(text).value_or(nlohmann::json::object());
  if (const nlohmann::json* id = find_member(fields.document, "workflow_id");
      id != nullptr && id->is_string()) {
    fields.workflow_id = id->get_ref<const std::string&>();
  }
  if (nlohmann::json* payload = find_member(fields.document, "payload")) {
    fields.payload = std::move(*payload);
  }
  return fields;
}

}  // namespace tessaly
