// The least work a stdio server can do per message, as the floor the MCP
// bridge is measured beside: read a line, write a fixed reply of a given
// size, one write per line. Linux only.
//
//   mcp_floor SIZE
//
// SIZE counts the reply's newline. The reply is a JSON-RPC result naming the
// bridge, so a client that checks for one accepts it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mcp_floor SIZE\n");
    return 2;
  }
  const std::string head = R"({"jsonrpc":"2.0","id":0,"result":"tessaly-corvane-mcp )";
  const std::size_t size = std::strtoul(argv[1], nullptr, 10);
  const std::size_t fill = size > head.size() + 3 ? size - head.size() - 3 : 0;
  const std::string reply = head + std::string(fill, 'x') + "\"}\n";

  char buffer[65536];
  for (;;) {
    const ssize_t got = read(0, buffer, sizeof buffer);
    if (got <= 0) return 0;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] != '\n') continue;
      if (write(1, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) return 1;
    }
  }
}
