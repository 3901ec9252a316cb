#!/usr/bin/env bash
# A second `corvane-batch map` of an unchanged project in a new process, with
# the script caches off and on: the first run of each fills the disk cache
# (when on), the second is timed, with its peak resident memory. Both
# projects of bench/bench_project.h unless one is named.
# usage: bench/batch_map.sh [BUILD_DIR] [ATTOS] [plain|scripted]
set -euo pipefail
build="$(realpath "${1:-build}")"
attos="${2:-2000}"
projects="${3:-plain scripted}"
ws="$(mktemp -d)"
trap 'rm -rf "$ws"' EXIT
export CORVANE_CONFIG="$ws/corvane.ini"
"$build/src/corvane-batch" config init > /dev/null
printf 'bench' > "$ws/code.txt"
file="$ws/CORVANE/PROJECTS/BENCH/BENCH_PROJECT.cvp"
for project in $projects; do
  "$build/bench/bench_mapping" --write-project "$ws" "$attos" "--$project"
  declare -A seconds
  for mode in off on; do
    export CORVANE_SCRIPT_CACHE="$mode" CORVANE_CACHE_DIR="$ws/cache-$project-$mode"
    # The scripted project's failing component makes the map report errors
    # (a non-zero exit); its exit code is shown.
    map() {
      status=0
      /usr/bin/time -f '%M' -o "$ws/peak" "$build/src/corvane-batch" --workspace "$ws" \
        --code-file "$ws/code.txt" map "$file" --type "DATA TABLE" > /dev/null 2>&1 || status=$?
    }
    map
    start=$(date +%s.%N)
    map
    end=$(date +%s.%N)
    seconds[$mode]=$(echo "$end - $start" | bc -l)
    printf '%s project, caches %-3s: second map in a new process %.3f s, peak %d MB, exit %d\n' \
      "$project" "$mode" "${seconds[$mode]}" "$(( $(tail -n 1 "$ws/peak") / 1024 ))" "$status"
  done
  printf '%s project, on / off: %.2fx (target: at most 0.1x)\n' "$project" \
    "$(echo "${seconds[on]} / ${seconds[off]}" | bc -l)"
done
