#include "mcp/stdio_bridge.h"

namespace tessaly {

Status run_stdio_bridge(const EngineHandle& /*engine*/) {
  return Error{"the MCP bridge is not built yet", {}};
}

}  // namespace tessaly
