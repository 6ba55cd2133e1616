#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/records.h"

namespace tessaly {

// A workflow definition's compact JSON text (sorted keys), written once and
// cut around the two members that change as it runs: `execution_count` and
// `last_execution_utc` (null until the first run). Joining the pieces around live counters
// gives the same text as writing the whole workflow.
class WorkflowText {
 public:
  explicit WorkflowText(const Workflow& definition);

  void append(std::string& out, std::uint64_t execution_count,
              const std::optional<std::string>& last_execution_utc) const;

  // The bytes the pieces hold, a lower bound of what append adds.
  std::size_t size() const { return head_.size() + middle_.size() + tail_.size(); }

 private:
  std::string head_;    // up to `"execution_count":`
  std::string middle_;  // after the count, up to `,"last_execution_utc":`
  std::string tail_;    // the rest
};

}  // namespace tessaly
