#include "engine/workflow_text.h"

#include <fmt/format.h>

#include <string_view>

#include "engine/record_json.h"

namespace tessaly {

namespace {

constexpr std::string_view kCountKey = R"("execution_count":)";
constexpr std::string_view kLastKey = R"(,"last_execution_utc":)";
// Stands for the last run's time while the text is cut.
constexpr std::string_view kLastMark = "<last_execution_utc>";

}  // namespace

// Keys come out sorted, so the count follows `connections`, `created_at` and
// `description`, whose text holds only escaped strings: the first match of
// each key, quotation marks included, is the record's own.
WorkflowText::WorkflowText(const Workflow& definition) {
  Workflow cut = definition;
  cut.execution_count = 0;
  cut.last_execution_utc = std::string(kLastMark);
  std::string text;
  append_compact(text, cut);

  const std::size_t count = text.find(kCountKey) + kCountKey.size();
  const std::string last = fmt::format("{}\"{}\"", kLastKey, kLastMark);
  const std::size_t last_at = text.find(last, count);
  head_ = text.substr(0, count);
  middle_ = text.substr(count + 1, last_at - count - 1);  // after the "0"
  tail_ = text.substr(last_at + last.size());
}

void WorkflowText::append(std::string& out, std::uint64_t execution_count,
                          const std::optional<std::string>& last_execution_utc) const {
  out += head_;
  append_json_integer(out, execution_count);
  out += middle_;
  out += kLastKey;
  if (last_execution_utc) {
    append_json_string(out, *last_execution_utc);
  } else {
    out += "null";
  }
  out += tail_;
}

}  // namespace tessaly
