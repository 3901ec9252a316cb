#!/usr/bin/env bash
# The Python module on a 20,000-atto project: every atto's mapped data read
# through it against the mapping alone in a process of the core, and 10,000
# data edits set in a loop.
# usage: bench/api_bench.sh [BUILD_DIR] [ATTOS]
set -euo pipefail
build="$(realpath "${1:-build}")"
attos="${2:-20000}"
here="$(dirname "$(realpath "$0")")"
ws="$(mktemp -d)"
trap 'rm -rf "$ws"' EXIT
export CORVANE_CONFIG="$ws/corvane.ini" CORVANE_CACHE_DIR="$ws/cache"
"$build/src/corvane-batch" config init > /dev/null
printf 'bench admin\n' | "$build/src/corvane-batch" config set-code 0 > /dev/null
"$build/bench/bench_mapping" --write-project "$ws" "$attos"
file="$ws/CORVANE/PROJECTS/BENCH/BENCH_PROJECT.cvp"
# Saved at level 1, the project gets its plain copy, which level 0 opens.
printf 'bench\n' > "$ws/code.txt"
"$build/src/corvane-batch" --workspace "$ws" --code-file "$ws/code.txt" save "$file" 2> /dev/null
reference="$("$build/bench/bench_mapping" --viewer-map "$file")"
cd "$ws"
PYTHONPATH="$build/python" /usr/bin/python3 "$here/api_bench.py" "$file" \
  "$ws/CORVANE/PROJECTS/BENCH/BENCH_DUMMY.cvp" "$reference"
