#!/usr/bin/env bash
# A second `corvane-batch map` of an unchanged 2,000-atto project in a new
# process, with the script caches off and on: the first run of each fills
# the disk cache (when on), the second is timed.
# usage: bench/batch_map.sh [BUILD_DIR] [ATTOS]
set -euo pipefail
build="$(realpath "${1:-build}")"
attos="${2:-2000}"
ws="$(mktemp -d)"
trap 'rm -rf "$ws"' EXIT
export CORVANE_CONFIG="$ws/corvane.ini"
"$build/src/corvane-batch" config init > /dev/null
"$build/bench/bench_mapping" --write-project "$ws" "$attos"
printf 'bench' > "$ws/code.txt"
file="$ws/CORVANE/PROJECTS/BENCH/BENCH_PROJECT.cvp"
declare -A seconds
for mode in off on; do
  export CORVANE_SCRIPT_CACHE="$mode" CORVANE_CACHE_DIR="$ws/cache-$mode"
  map() {
    "$build/src/corvane-batch" --workspace "$ws" --code-file "$ws/code.txt" \
      map "$file" --type "DATA TABLE" > /dev/null 2>&1
  }
  map
  start=$(date +%s.%N)
  map
  end=$(date +%s.%N)
  seconds[$mode]=$(echo "$end - $start" | bc -l)
  printf 'caches %-3s: second map in a new process %.3f s\n' "$mode" "${seconds[$mode]}"
done
printf 'on / off: %.2fx (target: at most 0.35x)\n' "$(echo "${seconds[on]} / ${seconds[off]}" | bc -l)"
