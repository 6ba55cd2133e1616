#!/usr/bin/env bash
# Soak tests of the Web HUD and the MCP bridge, run against the optimised
# program (the `default` preset, build/). Each prints what it sent, what came
# back, the errors and the server's memory before and after, and fails on
# any error or on memory growth.
#   scripts/soak.sh          CI size: 100,000 HUD clients, 2,000 hostile HUD clients
#                            arriving over 5 s, 100 runs of 64 KB bodies that are not
#                            UTF-8 read by 16 and 64 clients that never read,
#                            1,000,000 MCP lines
#   scripts/soak.sh --full   300,000 HUD clients, 10,000 hostile HUD clients
#                            arriving over 30 s, five rounds of those runs and
#                            stalled readers while the earlier ones still wait,
#                            3,000,000 MCP lines
# Both sizes also put the MCP bridge before hostile clients: lines of 16 MiB,
# runs with 16 MiB payloads of small values (20 lines; --full 100) and of
# the largest values that fit (3 lines; --full 20), replies left unread, a
# client that leaves mid-reply.
set -euo pipefail
cd "$(dirname "$0")/.."

hud_clients=100000
hud_warmup=10000
mcp_lines=1000000
flood=()
hostile=()
bytes_rounds=1
if [[ "${1:-}" == "--full" ]]; then
  bytes_rounds=5
  hud_clients=300000
  hud_warmup=20000
  mcp_lines=3000000
  flood=(--full)
  hostile=(--small-value-lines 100 --fitting-lines 20)
fi

cmake --preset default >/dev/null
cmake --build --preset default --target tessaly-flow hud_soak hud_flood_soak hud_bytes_soak \
  mcp_soak mcp_hostile_soak

failed=0
build/soak/hud_soak --requests "$hud_clients" --warmup "$hud_warmup" || failed=1
build/soak/hud_flood_soak "${flood[@]}" || failed=1
build/soak/hud_bytes_soak --rounds "$bytes_rounds" || failed=1
build/soak/mcp_soak --lines "$mcp_lines" || failed=1
build/soak/mcp_hostile_soak "${hostile[@]}" || failed=1
exit $failed
