#!/usr/bin/env bash
# Builds the libFuzzer targets (clang++, ASan + UBSan, the `fuzz` preset, in
# build-fuzz/) and runs each one from its seed corpus for a bounded time.
# Any crash, sanitizer report, broken property or timeout fails the run; the
# input that caused it is kept in build-fuzz/findings/<target>/.
#
#   scripts/fuzz.sh                          every target, 60 s each
#   scripts/fuzz.sh -t 3600                  every target, an hour each
#   scripts/fuzz.sh -t 600 mcp_line_fuzzer   one target
#   scripts/fuzz.sh -r                       only replay the seeds and findings
#
# Inputs that reach new code are added to build-fuzz/corpus/<target>/, so
# later runs on this machine start where earlier ones stopped. To keep one as
# a seed, copy it into fuzz/corpus/<name>/ (the target name without _fuzzer).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
replay_only=false
while getopts "t:r" option; do
  case $option in
    t) seconds=$OPTARG ;;
    r) replay_only=true ;;
    *) echo "usage: $0 [-t seconds] [-r] [target...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(hud_request_fuzzer mcp_line_fuzzer run_payload_fuzzer)

scripts/bootstrap.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers

# The longest input tried: a HUD request may fill the server's 65,536-byte
# buffer; request lines and payloads are interesting well below that.
declare -A max_len=([hud_request_fuzzer]=70000 [mcp_line_fuzzer]=8192 [run_payload_fuzzer]=8192)
# The most one input may take before it counts as a hang.
readonly per_input_timeout=10

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_target() {
  local target=$1 seeds=fuzz/corpus/${1%_fuzzer}
  local corpus=build-fuzz/corpus/$target findings=build-fuzz/findings/$target
  local log=build-fuzz/logs/$target.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  # Leaks are looked for when the target exits, not after every input: the
  # engine's history keeps inputs (as payloads) by design, so nearly every
  # input would trigger a scan of the whole heap and cost most of the time.
  local common=(-timeout=$per_input_timeout -max_len="${max_len[$target]}" -detect_leaks=0
                -artifact_prefix="$findings/" -print_final_stats=1)

  # Seeds and earlier findings first: a fixed fault stays fixed.
  if ! build-fuzz/fuzz/"$target" "${common[@]}" -runs=0 "$seeds" "$findings" >"$log" 2>&1; then
    echo "FAIL $target: a seed or an earlier finding fails again (see $log)"
    return 1
  fi
  if $replay_only; then
    echo "ok   $target: seeds and findings replayed"
    return 0
  fi
  if ! build-fuzz/fuzz/"$target" "${common[@]}" -max_total_time="$seconds" \
       "$corpus" "$seeds" >>"$log" 2>&1; then
    echo "FAIL $target: $(grep -m1 -E 'property broken|ERROR:|SUMMARY:' "$log" || true)"
    grep -A2 -m1 'property broken' "$log" || true
    echo "     input kept in $findings/ (log: $log)"
    return 1
  fi
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  echo "ok   $target: ${runs:-?} executions in ${seconds} s, corpus $(ls "$corpus" | wc -l) inputs"
}

# The targets run side by side; each stops after its own time.
pids=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
