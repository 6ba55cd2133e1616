#!/usr/bin/env bash
# Start-up cost of the program: whole-process time of `tessaly-flow cron`
# beside `true` in the same hyperfine run, and the peak resident memory of
# `tessaly-flow cron` from GNU time. Prints medians and the time ratio.
# The program is measured as it is installed: stripped, as the packages and
# `cmake --install --strip` ship it (a build's debug sections alone cost
# about a tenth of `true`'s time at start).
#
#   bench/startup.sh [path/to/tessaly-flow]     (RUNS=1000, RSS_RUNS=21)
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-build/tessaly-flow}"
runs="${RUNS:-1000}"
rss_runs="${RSS_RUNS:-21}"
for tool in hyperfine /usr/bin/time python3 strip; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install hyperfine time)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
strip -o "$work/tessaly-flow" "$program"
program="$work/tessaly-flow"

# -N: no intermediate shell, so both commands are measured alike.
hyperfine -N --warmup 100 --runs "$runs" --export-json "$work/times.json" \
  "$program cron" "true" >&2

for _ in $(seq "$rss_runs"); do
  /usr/bin/time -v "$program" cron 2>&1 >/dev/null |
    sed -n 's/^\s*Maximum resident set size (kbytes): //p' >>"$work/rss.txt"
done

python3 - "$work/times.json" "$work/rss.txt" <<'PY'
import json, statistics, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
program = next(r for c, r in results.items() if c != "true")
baseline = results["true"]
med_program = program["median"] * 1000
med_true = baseline["median"] * 1000
rss = sorted(int(line) for line in open(sys.argv[2]) if line.strip())
print(f"median {program['command']}: {med_program:.3f} ms")
print(f"median true: {med_true:.3f} ms")
print(f"ratio: {med_program / med_true:.2f}x (target at most 1.4x)")
print(f"peak RSS median of {len(rss)} runs: {statistics.median(rss) / 1024:.2f} MB "
      f"({statistics.median(rss)} kB; min {rss[0]}, max {rss[-1]}; target at most 3 MB)")
PY
