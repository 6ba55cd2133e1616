#include "ui/platform/listener_socket.h"

#include <asio/error.hpp>

namespace tessaly::platform {

// No SO_REUSEADDR and no SO_REUSEPORT is set, so the bind is exclusive.
std::error_code claim_address_exclusively(asio::ip::tcp::acceptor& /*acceptor*/) { return {}; }

// Asio's values are errno values, which the system category classes.
std::error_code classified_socket_error(const std::error_code& error) {
  if (error.category() == asio::error::get_system_category()) {
    return {error.value(), std::system_category()};
  }
  return error;
}

}  // namespace tessaly::platform
