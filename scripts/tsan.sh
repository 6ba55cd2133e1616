#!/usr/bin/env bash
# ThreadSanitizer: builds the tests and the program with the `tsan` preset
# (build-tsan/) and runs every unit test (among them the engine's concurrent
# executions), the HUD's black-box tests, and a short HUD soak against the
# TSan-built server, whose connections run on several worker threads. A
# report from any of these processes, the servers they start included, fails
# the run.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset tsan >/dev/null
cmake --build --preset tsan --target app_unit_tests workflow_engine_tests app_blackbox_tests \
  tessaly-flow hud_soak

# Reports go to files, so that those of child processes are seen too.
reports=$PWD/build-tsan/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/report"

failed=0
step() {
  echo "== $*"
  "$@" || failed=1
}
step build-tsan/app/tests/app_unit_tests --gtest_brief=1
step build-tsan/crates/workflow_engine/tests/workflow_engine_tests --gtest_brief=1
step build-tsan/app/tests/app_blackbox_tests --gtest_filter='Hud*' --gtest_brief=1
# Memory figures under TSan are the tool's, not the server's.
step build-tsan/soak/hud_soak --program build-tsan/tessaly-flow --requests 3000 --warmup 500 \
  --clients 16 --silent-holders 4 --ignore-memory

if compgen -G "$reports/report*" >/dev/null; then
  echo "ThreadSanitizer reported:"
  cat "$reports"/report*
  failed=1
fi
if [[ $failed -ne 0 ]]; then
  echo "FAIL: ThreadSanitizer check"
  exit 1
fi
echo "ThreadSanitizer check passed: no reports"
