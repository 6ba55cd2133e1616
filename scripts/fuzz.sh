#!/usr/bin/env bash
# Builds the libFuzzer targets (clang++, ASan + UBSan, the `fuzz` preset, in
# build-fuzz/) and runs each one from its seed corpus for a bounded time, two
# at a time. Any crash, sanitizer report, broken property, leak or timeout
# fails the run; the input that caused it is kept in
# build-fuzz/findings/<target>/.
#
#   scripts/fuzz.sh                          every target, 60 s each
#   scripts/fuzz.sh -t 3600                  every target, an hour each
#   scripts/fuzz.sh -t 600 mcp_line_fuzzer   one target
#   scripts/fuzz.sh -r                       only replay the seeds and findings
#
# The fast targets check the cheap properties on every input and nlohmann's
# verdict on a sample; the oracle targets (`*_oracle_fuzzer`,
# `json_writer_fuzzer`) check it on every input and get half the time.
# Inputs that reach new code are added to build-fuzz/corpus/<target>/, so
# later runs on this machine start where earlier ones stopped. To keep them
# as seeds, merge them into fuzz/corpus/<name>/ (the target name without
# _oracle and _fuzzer): see docs/reliability.md.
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
fast_targets=(hud_request_fuzzer http_head_fuzzer cli_args_fuzzer mcp_line_fuzzer run_payload_fuzzer)
oracle_targets=(hud_request_oracle_fuzzer mcp_line_oracle_fuzzer run_payload_oracle_fuzzer
                json_writer_fuzzer)
[[ ${#targets[@]} -gt 0 ]] || targets=("${fast_targets[@]}" "${oracle_targets[@]}")

scripts/bootstrap.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers

# The longest input tried: a HUD request may fill the server's 65,536-byte
# buffer; argument vectors, request lines and payloads are interesting well
# below that.
long_request=70000
# A stream of a few MCP lines fits in 1 KiB (a request nested to the depth
# limit takes about 300 bytes); longer streams mostly repeat lines and slow
# every input.
declare -A max_len=([hud_request]=$long_request [http_head]=$long_request [cli_args]=1024
                    [mcp_line]=1024 [run_payload]=8192 [json_writer]=4096)
# The most one input may take before it counts as a hang.
readonly per_input_timeout=10
# New inputs are replayed for leaks after each slice of this many seconds.
readonly leak_slice=600

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
# While fuzzing, allocations record no call stacks: that bookkeeping costs
# about a tenth of every input. A report then lacks where memory was
# allocated and freed; the kept input, replayed by the next run (or by hand:
# build-fuzz/fuzz/<target> <input>), shows it in full.
readonly fuzzing_asan_options="$ASAN_OPTIONS:malloc_context_size=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

seeds_of() {
  local name=${1%_fuzzer}
  echo "fuzz/corpus/${name%_oracle}"
}

# Leaks are not looked for while fuzzing: the per-input check scans the
# whole heap whenever an input allocated more than it freed, which costs
# most of the time. Instead the inputs a slice added are replayed with it
# on: libFuzzer then checks after each one and keeps the one that leaks
# (leak-*), so every leak comes with an input that shows it.
replay_for_leaks() {
  local target=$1 corpus=$2 stamp=$3 findings=$4 log=$5
  local fresh
  fresh=$(mktemp -d)
  find "$corpus" -type f -newer "$stamp" -exec cp {} "$fresh"/ \;
  touch "$stamp"
  local status=0
  if [[ -n $(ls "$fresh") ]]; then
    build-fuzz/fuzz/"$target" -detect_leaks=1 -runs=0 -max_len="$6" \
      -artifact_prefix="$findings/" "$fresh" >>"$log" 2>&1 || status=1
  fi
  rm -rf "$fresh"
  return $status
}

run_target() {
  local target=$1 seconds=$2 seeds
  seeds=$(seeds_of "$target")
  local corpus=build-fuzz/corpus/$target findings=build-fuzz/findings/$target
  # Inputs near the buffer's size slow everything they touch (a stored
  # run's payload comes back in every history reply), so they have a seed
  # folder and a corpus of their own, used only while lengths are let grow.
  local long_seeds=fuzz/corpus/long_requests long_corpus=build-fuzz/corpus/$target-long
  local log=build-fuzz/logs/$target.log stamp=build-fuzz/logs/$target.stamp
  local name=${target%_fuzzer}
  local longest=${max_len[${name%_oracle}]}
  mkdir -p "$corpus" "$long_corpus" "$findings" "$(dirname "$log")"
  local common=(-timeout=$per_input_timeout -max_len="$longest" -detect_leaks=0
                -artifact_prefix="$findings/" -print_final_stats=1)

  # Seeds and earlier findings first, leaks looked for: a fixed fault stays
  # fixed.
  if ! build-fuzz/fuzz/"$target" "${common[@]}" -detect_leaks=1 -runs=0 "$seeds" "$findings" \
       >"$log" 2>&1; then
    echo "FAIL $target: a seed or an earlier finding fails again (see $log)"
    return 1
  fi
  if $replay_only; then
    echo "ok   $target: seeds and findings replayed"
    return 0
  fi
  touch "$stamp"
  # The last quarter of the run on the long-request targets lets lengths
  # jump straight to the limit, so that the buffer's edge is fuzzed too.
  local grown=0
  [[ $longest == "$long_request" ]] && grown=$((seconds / 4))
  local left=$((seconds - grown)) slice runs=0
  while ((left > 0 || grown > 0)); do
    local extra=() dirs=("$corpus" "$seeds")
    if ((left > 0)); then
      slice=$((left < leak_slice ? left : leak_slice))
      left=$((left - slice))
    else
      slice=$((grown < leak_slice ? grown : leak_slice))
      grown=$((grown - slice))
      extra=(-len_control=0)
      dirs=("$long_corpus" "$corpus" "$seeds" "$long_seeds")
    fi
    if ! ASAN_OPTIONS=$fuzzing_asan_options \
         build-fuzz/fuzz/"$target" "${common[@]}" "${extra[@]}" -max_total_time="$slice" \
         "${dirs[@]}" >>"$log" 2>&1 ||
       ! replay_for_leaks "$target" "${dirs[0]}" "$stamp" "$findings" "$log" "$longest"; then
      echo "FAIL $target: $(grep -m1 -E 'property broken|ERROR:|SUMMARY:' "$log" || true)"
      grep -A2 -m1 'property broken' "$log" || true
      echo "     input kept in $findings/ (log: $log)"
      return 1
    fi
    runs=$((runs + $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 |
                     grep -o '[0-9]*$')))
  done
  local coverage
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  echo "ok   $target: $runs inputs in $seconds s ($((runs / seconds))/s), ${coverage:-cov: ?}," \
       "corpus $(ls "$corpus" | wc -l) inputs"
}

# Two targets at a time (the machine has two cores); each stops after its
# own time, the oracle targets after half of it.
failed=0
running=0
for target in "${targets[@]}"; do
  budget=$seconds
  [[ $target == *_oracle_fuzzer || $target == json_writer_fuzzer ]] && budget=$(((seconds + 1) / 2))
  if ((running == 2)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$target" "$budget" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
