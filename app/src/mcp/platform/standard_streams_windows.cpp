#include "mcp/platform/standard_streams.h"

#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <system_error>

namespace tessaly::mcp {

namespace {

Error last_os_error() {
  return os_error(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Largest single ReadFile/WriteFile request.
constexpr std::size_t kMaxTransferBytes = 1 << 30;

class StandardInput final : public ByteSource {
 public:
  Result<std::size_t> read_some(std::span<char> buffer) override {
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    // Started without standard input: nothing will ever arrive.
    if (!usable(handle)) return std::size_t{0};
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min(buffer.size(), kMaxTransferBytes));
    if (!ReadFile(handle, buffer.data(), wanted, &got, nullptr)) {
      // The writing end of a pipe was closed: that is the end of input.
      if (GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
      return last_os_error();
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
      bytes.remove_prefix(wrote);
    }
    return ok_status();
  }
};

}  // namespace

std::unique_ptr<ByteSource> standard_input() { return std::make_unique<StandardInput>(); }
std::unique_ptr<ByteSink> standard_output() { return std::make_unique<StandardOutput>(); }

}  // namespace tessaly::mcp
