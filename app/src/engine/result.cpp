#include "engine/result.h"

#include <fmt/format.h>

namespace tessaly {

namespace {

// A short, portable name for the kind of an operating-system error.
const char* error_kind(const std::error_code& code) {
  struct KindName {
    std::errc condition;
    const char* name;
  };
  static constexpr KindName kKinds[] = {
      {std::errc::address_in_use, "AddrInUse"},
      {std::errc::address_not_available, "AddrNotAvailable"},
      {std::errc::permission_denied, "PermissionDenied"},
      {std::errc::connection_refused, "ConnectionRefused"},
      {std::errc::connection_reset, "ConnectionReset"},
      {std::errc::connection_aborted, "ConnectionAborted"},
      {std::errc::broken_pipe, "BrokenPipe"},
      {std::errc::interrupted, "Interrupted"},
      {std::errc::invalid_argument, "InvalidInput"},
      {std::errc::no_such_file_or_directory, "NotFound"},
      {std::errc::timed_out, "TimedOut"},
      {std::errc::operation_would_block, "WouldBlock"},
      {std::errc::too_many_files_open, "TooManyOpenFiles"},
  };
  for (const auto& kind : kKinds) {
    if (code == kind.condition) return kind.name;
  }
  return "Other";
}

}  // namespace

Error os_error(const std::error_code& code) {
  std::string message = code.message();
  std::string diagnostic =
      fmt::format("{} (kind: {}, os error {})", message, error_kind(code), code.value());
  return Error{std::move(message), std::move(diagnostic)};
}

}  // namespace tessaly
