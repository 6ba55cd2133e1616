#include "mcp/platform/standard_streams.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace tessaly::mcp {

namespace {

// Windows error codes, with the ways a pipe reports that its other end has
// gone classed as a broken pipe (the C++ run time leaves some unclassed);
// texts and other classes as the system category has them.
class WindowsErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }

  std::string message(int value) const override { return std::system_category().message(value); }

  std::error_condition default_error_condition(int value) const noexcept override {
    switch (value) {
      case ERROR_BROKEN_PIPE:         // read: the writer has gone
      case ERROR_NO_DATA:             // write: the reader has closed the pipe
      case ERROR_PIPE_NOT_CONNECTED:  // write: the same, as Wine reports it
        return std::errc::broken_pipe;
      default:
        return std::system_category().default_error_condition(value);
    }
  }
};

const WindowsErrorCategory windows_error_category;

Error last_os_error() {
  return os_error(std::error_code(static_cast<int>(GetLastError()), windows_error_category));
}

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// A standard input handle that names nothing readable: started with it
// closed, or with a handle the system cannot read from. GetFileType says
// FILE_TYPE_UNKNOWN with an error for a handle that is no file at all.
bool names_no_input(HANDLE handle) {
  if (!usable(handle)) return true;
  SetLastError(NO_ERROR);
  return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
}

// Largest single ReadFile/WriteFile request.
constexpr std::size_t kMaxTransferBytes = 1 << 30;

class StandardInput final : public ByteSource {
 public:
  Result<std::size_t> read_some(std::span<char> buffer) override {
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    // Started without standard input: nothing will ever arrive.
    if (names_no_input(handle)) return std::size_t{0};
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min(buffer.size(), kMaxTransferBytes));
    if (!ReadFile(handle, buffer.data(), wanted, &got, nullptr)) {
      const DWORD error = GetLastError();
      // The writing end of a pipe was closed: that is the end of input. A
      // handle that was closed behind the program's back, or one that cannot
      // be read at all, is no input at all.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_INVALID_HANDLE ||
          error == ERROR_INVALID_FUNCTION) {
        return std::size_t{0};
      }
      return os_error(std::error_code(static_cast<int>(error), windows_error_category));
    }
    return static_cast<std::size_t>(got);
  }
};

class StandardOutput final : public ByteSink {
 public:
  // WriteFile has no user-space buffer, so a complete write is also flushed.
  Status write_all(std::string_view bytes) override {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!usable(handle)) return os_error(std::make_error_code(std::errc::bad_file_descriptor));
    while (!bytes.empty()) {
      DWORD wrote = 0;
      const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxTransferBytes));
      if (!WriteFile(handle, bytes.data(), chunk, &wrote, nullptr)) return last_os_error();
      // A write that takes nothing would be repeated for ever.
      if (wrote == 0) return os_error(std::make_error_code(std::errc::io_error));
      bytes.remove_prefix(wrote);
    }
    return ok_status();
  }
};

}  // namespace

std::unique_ptr<ByteSource> standard_input() { return std::make_unique<StandardInput>(); }
std::unique_ptr<ByteSink> standard_output() { return std::make_unique<StandardOutput>(); }

}  // namespace tessaly::mcp
