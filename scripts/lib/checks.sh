# Shared by the scripts that run a list of checks and report them together
# (scripts/windows-ci.sh, scripts/package-test.sh); sourced, from the
# repository's top folder. Set check_label first: it starts every line.

passed=0
failed=0
failures=()

step() { echo "--- ${check_label}: $* (${SECONDS}s)"; }

# Runs one check and counts it. The check runs in a subshell that stops at
# its first failing command: errexit would be ignored inside an `if`.
run_test() {
  local name=$1 status
  shift
  step "$name"
  set +e
  ( set -e; "$@" )
  status=$?
  set -e
  if [[ $status -eq 0 ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

# Prints the counts; fails when any check failed.
report() {
  step "done"
  [[ $failed -eq 0 ]] || echo "${check_label} failures: ${failures[*]}"
  echo "${check_label}: $passed passed, $failed failed"
  [[ $failed -eq 0 ]]
}

# The tests that drive a program from outside: the black-box tests of the
# native build (build/) and the npm peer tests. They run against
# $TESSALY_PROGRAM, a command that runs another build of the program (the
# .exe under Wine, the arm64 program under qemu).
prepare_program_tests() {
  cmake --preset default >/dev/null
  cmake --build --preset default --target app_blackbox_tests
  if [[ -f tests/peers/package-lock.json && ! -d tests/peers/node_modules ]]; then
    (cd tests/peers && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

run_program_tests() {
  local label_prefix=$1 peer_test
  run_test "${label_prefix}black-box tests" build/app/tests/app_blackbox_tests
  for peer_test in tests/peers/*.test.mjs; do
    [[ -e "$peer_test" ]] || continue
    run_test "${label_prefix}peer $(basename "$peer_test" .test.mjs)" \
      bash -c 'cd tests/peers && exec node "$1"' peer "$(basename "$peer_test")"
  done
}

# systemd-analyze's verdict on a user unit: clean means no message at all
# (it reports many faults only as "ignoring" lines). MANPATH lets it find
# the manual page the unit's Documentation= names.
verify_user_unit() {
  local unit=$1 man_dir=$2 runtime out
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-unit.XXXXXX")
  out=$(XDG_RUNTIME_DIR=$runtime MANPATH=$man_dir systemd-analyze verify --user "$unit" 2>&1) ||
    { rm -rf "$runtime"; echo "systemd-analyze verify failed: $out" >&2; return 1; }
  rm -rf "$runtime"
  [[ -z "$out" ]] || { echo "systemd-analyze verify: $out" >&2; return 1; }
}
