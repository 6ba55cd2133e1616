#include "engine/result.h"

#include <fmt/format.h>

#include <string_view>

namespace tessaly {

namespace {

// A short, portable name for the kind of an operating-system error, and a
// readable text for it where the system has none.
struct Kind {
  const char* name;
  const char* text;
};

Kind error_kind(const std::error_code& code) {
  struct KindEntry {
    std::errc condition;
    Kind kind;
  };
  static constexpr KindEntry kKinds[] = {
      {std::errc::address_in_use, {"AddrInUse", "Address already in use"}},
      {std::errc::address_not_available, {"AddrNotAvailable", "Cannot assign requested address"}},
      {std::errc::permission_denied, {"PermissionDenied", "Permission denied"}},
      {std::errc::connection_refused, {"ConnectionRefused", "Connection refused"}},
      {std::errc::connection_reset, {"ConnectionReset", "Connection reset by peer"}},
      {std::errc::connection_aborted, {"ConnectionAborted", "Software caused connection abort"}},
      {std::errc::broken_pipe, {"BrokenPipe", "Broken pipe"}},
      {std::errc::interrupted, {"Interrupted", "Interrupted system call"}},
      {std::errc::invalid_argument, {"InvalidInput", "Invalid argument"}},
      {std::errc::no_such_file_or_directory, {"NotFound", "No such file or directory"}},
      {std::errc::timed_out, {"TimedOut", "Connection timed out"}},
      {std::errc::operation_would_block, {"WouldBlock", "Resource temporarily unavailable"}},
      {std::errc::too_many_files_open, {"TooManyOpenFiles", "Too many open files"}},
      {std::errc::no_space_on_device, {"StorageFull", "No space left on device"}},
  };
  for (const auto& entry : kKinds) {
    if (code == entry.condition) return entry.kind;
  }
  return {"Other", "Unknown system error"};
}

// Whether the category's text tells nothing beyond the number. Windows
// systems without message tables (Wine, some server installations) leave
// Asio with "asio.system error" and the C++ run time with "Unknown error".
bool is_placeholder_message(const std::error_code& code, std::string_view message) {
  return message.empty() || message == fmt::format("{} error", code.category().name()) ||
         message.starts_with("Unknown error");
}

}  // namespace

Error os_error(const std::error_code& code) {
  const Kind kind = error_kind(code);
  std::string message = code.message();
  if (is_placeholder_message(code, message)) message = kind.text;
  std::string diagnostic =
      fmt::format("{} (kind: {}, os error {})", message, kind.name, code.value());
  return Error{std::move(message), std::move(diagnostic), code};
}

}  // namespace tessaly
