#include "ui/platform/listener_socket.h"

#include <asio/error.hpp>
#include <asio/socket_base.hpp>
#include <string>

namespace tessaly::platform {

namespace {

using ExclusiveAddressUse = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;

// Winsock's codes (WSAE...) and the system errors that sockets report,
// classed by the standard conditions; the C++ run time's system category
// knows the system errors but not the Winsock ones.
class SocketErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "socket"; }

  // The system's text. Asio says "asio.system error" where the system has
  // none (Wine); left empty then, the error's kind is shown instead.
  std::string message(int value) const override {
    const asio::error_category& asio_category = asio::error::get_system_category();
    std::string text = asio_category.message(value);
    if (text == std::string(asio_category.name()) + " error") text.clear();
    return text;
  }

  std::error_condition default_error_condition(int value) const noexcept override {
    struct Class {
      int value;
      std::errc condition;
    };
    static constexpr Class kClasses[] = {
        {WSAEADDRINUSE, std::errc::address_in_use},
        {WSAEADDRNOTAVAIL, std::errc::address_not_available},
        {WSAEACCES, std::errc::permission_denied},
        {WSAECONNREFUSED, std::errc::connection_refused},
        {WSAECONNRESET, std::errc::connection_reset},
        {WSAECONNABORTED, std::errc::connection_aborted},
        {WSAEMFILE, std::errc::too_many_files_open},
        {WSAENOBUFS, std::errc::no_buffer_space},
        {WSA_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory},
        {ERROR_OUTOFMEMORY, std::errc::not_enough_memory},
        {WSAEWOULDBLOCK, std::errc::operation_would_block},
        {WSAETIMEDOUT, std::errc::timed_out},
        {WSAEINTR, std::errc::interrupted},
        {WSAEINVAL, std::errc::invalid_argument},
        {WSAENOTSOCK, std::errc::not_a_socket},
        {WSAENETDOWN, std::errc::network_down},
        {ERROR_OPERATION_ABORTED, std::errc::operation_canceled},
    };
    for (const Class& entry : kClasses) {
      if (entry.value == value) return entry.condition;
    }
    return std::system_category().default_error_condition(value);
  }
};

const SocketErrorCategory socket_error_category;

}  // namespace

std::error_code reuse_address_exclusively(asio::ip::tcp::acceptor& acceptor) {
  std::error_code error;
  acceptor.set_option(ExclusiveAddressUse(true), error);
  return error;
}

// Sockets are kernel handles, not descriptors from a per-process table.
std::size_t descriptor_limit() { return 0; }

std::size_t descriptors_in_use() { return 0; }

// Windows hands over connections as they are established.
std::error_code defer_accept_until_data(asio::ip::tcp::acceptor& /*acceptor*/) { return {}; }

std::error_code classified_socket_error(const std::error_code& error) {
  if (error.category() == asio::error::get_system_category()) {
    return {error.value(), socket_error_category};
  }
  return error;
}

}  // namespace tessaly::platform
