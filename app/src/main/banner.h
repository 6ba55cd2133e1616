#pragma once

namespace tessaly {

// Writes the four-line start banner to standard output. Every console
// command but `mcp` (whose standard output carries the protocol) opens with it.
void print_banner();

}  // namespace tessaly
