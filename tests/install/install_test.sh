#!/usr/bin/env bash
# `cmake --install` into a fresh prefix, then what a user of that prefix
# meets: the program, man finding the manual page, bash-completion's loader
# finding the completion, and the user unit as systemd-analyze sees it.
#   tests/install/install_test.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
check_label=install-test
source "$root/scripts/lib/checks.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/tessaly-flow
  share/man/man1/tessaly-flow.1.gz
  share/bash-completion/completions/tessaly-flow
  share/zsh/vendor-completions/_tessaly-flow
  share/fish/vendor_completions.d/tessaly-flow.fish
  share/systemd/user/tessaly-flow.service
  share/doc/tessaly-flow/README.md
)
for file in "${expected[@]}"; do
  run_test "installs $file" test -s "$prefix/$file"
done

installed_program() {
  [[ "$("$prefix/bin/tessaly-flow" --version)" == "tessaly-flow "* ]]
}
run_test "the installed program runs" installed_program

manual_found() {
  local page
  page=$(MANPATH=$prefix/share/man MANWIDTH=80 man tessaly-flow 2>&1)
  [[ "$page" == *"TESSALY-FLOW(1)"* && "$page" == *"EXIT STATUS"* ]] || { echo "$page" >&2; return 1; }
}
run_test "man tessaly-flow finds the page" manual_found

completion_loaded() {
  XDG_DATA_DIRS=$prefix/share bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion tessaly-flow && complete -p tessaly-flow' | grep -q -- '-F _tessaly_flow'
}
run_test "bash-completion loads the completion on demand" completion_loaded

unit_points_at_the_program() {
  grep -qx "ExecStart=$prefix/bin/tessaly-flow daemon" "$prefix/share/systemd/user/tessaly-flow.service"
}
run_test "the unit starts the installed program" unit_points_at_the_program
run_test "systemd-analyze verify" verify_user_unit "$prefix/share/systemd/user/tessaly-flow.service" \
  "$prefix/share/man"

report
