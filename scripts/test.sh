#!/usr/bin/env bash
# Builds tessaly-flow and runs every test: unit, black-box, browser and MCP client.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh --test
if [[ -f tests/peers/package-lock.json ]]; then
  (cd tests/peers && npm ci --no-audit --no-fund --loglevel=error)
fi
cmake --preset default
cmake --build --preset default
ctest --preset default
