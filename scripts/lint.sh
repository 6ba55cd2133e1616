#!/usr/bin/env bash
# Lint, as CI runs it:
#  - every C++ source in the tree formatted as .clang-format says
#    (clang-format --dry-run -Werror);
#  - clang-tidy with .clang-tidy over the program's own sources (app/src and
#    crates/workflow_engine/src, as this system's default build compiles
#    them, from build/compile_commands.json); headers are checked where
#    those sources include them.
# Any finding fails. `scripts/lint.sh --format` checks formatting only;
# `clang-format -i FILE...` fixes what it reports.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh --lint

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

[[ "${1:-}" == --format ]] && exit 0

# The compile commands come with configuring; nothing needs building.
[[ -f build/compile_commands.json ]] || cmake --preset default >/dev/null
# The same commands for clang: without GCC's precompiled headers, of no use
# to it (every source includes what it uses), and telling libstdc++ and Asio
# that C++20 coroutines are there: clang 14 has them but announces them by
# neither macro that those two look for.
lint_dir=build/lint
mkdir -p "$lint_dir"
python3 - build/compile_commands.json "$lint_dir/compile_commands.json" <<'PY'
import json, re, sys
coroutines = " -D__cpp_impl_coroutine=201902L -DASIO_HAS_CO_AWAIT=1 -DASIO_HAS_STD_COROUTINE=1"
commands = json.load(open(sys.argv[1]))
for entry in commands:
    command = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", entry["command"])
    entry["command"] = command.replace(" -c ", coroutines + " -c ", 1)
json.dump(commands, open(sys.argv[2], "w"), indent=1)
PY
program="^$PWD/(app/src|crates/workflow_engine/src)/.*\\.cpp\$"
echo "clang-tidy: $(grep -cE "\"file\": \"$PWD/(app/src|crates/workflow_engine/src)/" \
  "$lint_dir/compile_commands.json") sources"
run-clang-tidy -quiet -p "$lint_dir" -j "${LINT_JOBS:-2}" "$program"
