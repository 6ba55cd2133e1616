#include "mcp/platform/standard_streams.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace tessaly::mcp {

namespace {

Error last_os_error() { return os_error(std::error_code(errno, std::generic_category())); }

class StandardInput final : public ByteSource {
 public:
  Result<std::size_t> read_some(std::span<char> buffer) override {
    while (true) {
      const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      // Started with standard input closed: nothing will ever arrive.
      if (errno == EBADF) return std::size_t{0};
      return last_os_error();
    }
  }
};

class StandardOutput final : public ByteSink {
 public:
  StandardOutput() {
    // A client that exits early must not kill the process mid-write; the
    // failed write is reported instead.
    std::signal(SIGPIPE, SIG_IGN);
  }

  // write(2) has no user-space buffer, so a complete write is also flushed.
  Status write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (wrote < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return ok_status();
  }
};

}  // namespace

std::unique_ptr<ByteSource> standard_input() { return std::make_unique<StandardInput>(); }
std::unique_ptr<ByteSink> standard_output() { return std::make_unique<StandardOutput>(); }

}  // namespace tessaly::mcp
