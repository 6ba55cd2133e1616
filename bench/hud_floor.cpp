// The least user-space work an HTTP server can do per connection, as the
// floor the HUD is measured beside: accept (deferred until data arrives, as
// the HUD's listener is), read to the end of the headers and any
// Content-Length body, write a fixed reply of a given size, close. One
// thread, blocking calls. Linux only.
//
//   hud_floor PORT PATH=SIZE...
//
// SIZE is the whole reply in bytes, headers included; a path not listed gets
// the first path's reply. Prints "listening" once the port is open.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Route {
  std::string path;
  std::string reply;
};

std::string reply_head(std::size_t body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
         "Content-Length: " +
         std::to_string(body) + "\r\n\r\n";
}

// A 200 reply of `size` bytes (headers and a body of 'x'); the length's digits
// count in the head, so the body is sized until head and body agree.
std::string fixed_reply(std::size_t size) {
  std::size_t body = size;
  for (int pass = 0; pass < 4; ++pass) {
    const std::size_t head = reply_head(body).size();
    const std::size_t fitted = size > head ? size - head : 0;
    if (fitted == body) break;
    body = fitted;
  }
  return reply_head(body) + std::string(body, 'x');
}

// The Content-Length value in `headers`, or 0.
std::size_t content_length(std::string_view headers) {
  const std::size_t at = headers.find("Content-Length:");
  if (at == std::string_view::npos) return 0;
  return std::strtoul(headers.data() + at + 15, nullptr, 10);
}

void serve(int client, const std::vector<Route>& routes) {
  char buffer[65536];
  std::size_t filled = 0;
  std::size_t wanted = 0;  // request bytes, once the headers' end is known
  while (filled < sizeof buffer && (wanted == 0 || filled < wanted)) {
    const ssize_t got = read(client, buffer + filled, sizeof buffer - filled);
    if (got <= 0) return;
    filled += static_cast<std::size_t>(got);
    const std::string_view seen(buffer, filled);
    if (wanted == 0) {
      const std::size_t end = seen.find("\r\n\r\n");
      if (end != std::string_view::npos) wanted = end + 4 + content_length(seen.substr(0, end));
    }
  }
  const std::string_view request(buffer, filled);
  const std::size_t path_start = request.find(' ') + 1;
  const std::string_view path =
      request.substr(path_start, request.find(' ', path_start) - path_start);
  const Route* route = &routes.front();
  for (const Route& candidate : routes) {
    if (candidate.path == path) route = &candidate;
  }
  (void)!write(client, route->reply.data(), route->reply.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hud_floor PORT PATH=SIZE...\n");
    return 2;
  }
  std::vector<Route> routes;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const std::size_t equals = arg.rfind('=');
    routes.push_back({std::string(arg.substr(0, equals)),
                      fixed_reply(std::strtoul(argv[i] + equals + 1, nullptr, 10))});
  }
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(listener, IPPROTO_TCP, TCP_DEFER_ACCEPT, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 128) != 0) {
    std::perror("hud_floor");
    return 1;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  for (;;) {
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    serve(client, routes);
    close(client);
  }
}
