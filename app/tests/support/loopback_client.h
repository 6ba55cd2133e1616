#pragma once

// A client for the Web HUD as tests and soaks speak to it: plain sockets on
// the IPv4 loopback address, so that every byte of every reply is seen.

#include <chrono>
#include <string>
#include <string_view>

namespace tessaly::testing {

// A loopback port that was free a moment ago.
int free_port();

// One connection to 127.0.0.1:`port`, every wait bounded: by the timeout
// given to a read, else by `default_timeout`. Each send() leaves as its own
// segment (no Nagle delay). `receive_buffer_bytes`, when not 0, sets the
// socket's receive buffer before it connects, for a client that takes its
// replies slowly. Not thread-safe, except that one thread may send while
// another reads.
class LoopbackClient {
 public:
  explicit LoopbackClient(int port,
                          std::chrono::milliseconds default_timeout = std::chrono::seconds(5),
                          int receive_buffer_bytes = 0);
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool connected() const { return connected_; }

  bool send_all(std::string_view bytes);

  // Ends the sending side (a half close); the server may still reply.
  void shutdown_sending();

  // Closes at once with a reset rather than an orderly close.
  void close_with_reset();

  // Reads until `needle` has arrived (never, when it is empty), the server
  // closes, or the time is up; returns everything received so far.
  std::string read_until(std::string_view needle);
  std::string read_until(std::string_view needle, std::chrono::milliseconds timeout);

  // Everything the server sends until it closes the connection (or the time
  // is up: see closed()).
  std::string read_to_close() { return read_until({}); }
  std::string read_to_close(std::chrono::milliseconds timeout) { return read_until({}, timeout); }

  // Whether the server has closed the connection, and whether by a reset.
  bool closed() const { return closed_; }
  bool reset() const { return reset_; }

 private:
  int fd_;
  std::chrono::milliseconds default_timeout_;
  bool connected_ = false;
  bool closed_ = false;
  bool reset_ = false;
  std::string received_;
};

// Makes `runs` runs of the default workflow on the HUD at `port`, each with
// a payload string of `payload_bytes` bytes, so that the history reads back
// large (each run's text holds its payload several times).
void fill_history(int port, int runs, std::size_t payload_bytes);

}  // namespace tessaly::testing
