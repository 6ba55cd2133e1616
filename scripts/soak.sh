#!/usr/bin/env bash
# Soak tests of the Web HUD and the MCP bridge, run against the optimised
# program (the `default` preset, build/). Each prints what it sent, what came
# back, the errors and the server's memory before and after, and fails on
# any error or on memory growth.
#   scripts/soak.sh          CI size: 100,000 HUD clients, 1,000,000 MCP lines
#   scripts/soak.sh --full   300,000 HUD clients, 3,000,000 MCP lines
set -euo pipefail
cd "$(dirname "$0")/.."

hud_clients=100000
hud_warmup=10000
mcp_lines=1000000
if [[ "${1:-}" == "--full" ]]; then
  hud_clients=300000
  hud_warmup=20000
  mcp_lines=3000000
fi

cmake --preset default >/dev/null
cmake --build --preset default --target tessaly-flow hud_soak mcp_soak

failed=0
build/soak/hud_soak --requests "$hud_clients" --warmup "$hud_warmup" || failed=1
build/soak/mcp_soak --lines "$mcp_lines" || failed=1
exit $failed
