#include "ui/platform/listener_socket.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>

#include <asio/error.hpp>
#include <asio/socket_base.hpp>

namespace tessaly::platform {

// SO_REUSEPORT, which would share the port, is never set.
std::error_code reuse_address_exclusively(asio::ip::tcp::acceptor& acceptor) {
  std::error_code error;
  acceptor.set_option(asio::socket_base::reuse_address(true), error);
  return error;
}

std::error_code defer_accept_until_data(asio::ip::tcp::acceptor& acceptor) {
#ifdef TCP_DEFER_ACCEPT
  // In seconds; Linux rounds it to one retransmission of the handshake's
  // reply, after which a silent connection is handed over all the same.
  using DeferAccept = asio::detail::socket_option::integer<IPPROTO_TCP, TCP_DEFER_ACCEPT>;
  std::error_code error;
  acceptor.set_option(DeferAccept(1), error);
  return error;
#else
  (void)acceptor;
  return {};
#endif
}

std::size_t descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t descriptors_in_use() {
  // Each open descriptor has an entry there; the one reading it is left out.
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return 0;
  std::size_t entries = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] != '.') ++entries;
  }
  ::closedir(listing);
  return entries > 0 ? entries - 1 : 0;
}

// Asio's values are errno values, which the system category classes.
std::error_code classified_socket_error(const std::error_code& error) {
  if (error.category() == asio::error::get_system_category()) {
    return {error.value(), std::system_category()};
  }
  return error;
}

}  // namespace tessaly::platform
