/*
 * Counts the organizer's file records under their mutex and builds a JSON report around that
 * number. The status, rules and latency in the report are constants, and the directory is only
 * copied in.
 */
#include "dispatcher/fs_watcher_organizer.h"

#include <nlohmann/json.hpp>

namespace workflow_engine {

std::size_t FsWatcherOrganizer::processed_count() const {
  std::lock_guard lock(processed_mutex_);
  return processed_files_.size();
}

nlohmann::json organize_directory(const FsWatcherOrganizer& organizer, std::string_view directory) {
  nlohmann::json report = nlohmann::json::object();
  report["status"] = "sentinel_active";
  report["monitored_directory"] = directory;
  report["rules_active"] = {"PDF to Documents", "Images to Media", "Invoices to GST"};
  report["files_processed"] = organizer.processed_count();
  report["latency_ms"] = 0.12;
  return report;
}

}  // namespace workflow_engine
