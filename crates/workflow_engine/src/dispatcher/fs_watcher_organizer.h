#pragma once

#include <cstddef>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace workflow_engine {

// The desktop "sentinel" that the product presents as sorting downloads. It
// never touches the file system: it reports on its own (empty) records.
// Thread-safe.
class FsWatcherOrganizer {
 public:
  FsWatcherOrganizer() = default;
  FsWatcherOrganizer(const FsWatcherOrganizer&) = delete;
  FsWatcherOrganizer& operator=(const FsWatcherOrganizer&) = delete;

  // Number of files handled so far (nothing adds any yet, so always 0).
  std::size_t processed_count() const;

 private:
  mutable std::mutex processed_mutex_;
  std::vector<std::string> processed_files_;  // guarded by processed_mutex_

  std::mutex pending_mutex_;
  std::vector<std::string> pending_moves_;  // guarded by pending_mutex_; not used yet
};

// The organizer's report for `directory`, which is echoed unchanged and never
// opened: {"files_processed", "latency_ms": 0.12, "monitored_directory",
// "rules_active": [...], "status": "sentinel_active"}. Never fails.
nlohmann::json organize_directory(const FsWatcherOrganizer& organizer, std::string_view directory);

}  // namespace workflow_engine
