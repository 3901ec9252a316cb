#!/usr/bin/env bash
# The script cache folder at scale, as new batch processes meet it: a
# project of ATTOS attos (default 20,000) on one machine, its cache folder
# filled by a first map, then `map`, `explain` of one atto and
# `manifest-export`, each in a new process, with the caches on. For each:
# user and system time, and (with strace) the system calls on the cache
# folder: listings of the folder and lookups of paths in it, against the cache
# files the run opens (one for the run text, one per long piece or long
# compiled script). With REFERENCE_BUILD_DIR (a build
# of another version, in a folder of its own) the same is measured for it
# in the same run and the ratios are printed. BATCH_CACHE_COMMANDS picks
# some of the commands (default: "map explain manifest-export").
# usage: bench/batch_cache.sh [BUILD_DIR] [ATTOS] [REFERENCE_BUILD_DIR]
set -euo pipefail
read -r -a commands <<< "${BATCH_CACHE_COMMANDS:-map explain manifest-export}"
attos="${2:-20000}"
ws="$(mktemp -d)"
trap 'rm -rf "$ws"' EXIT
export CORVANE_CONFIG="$ws/corvane.ini"
builds=()
[ -n "${3:-}" ] && builds+=("$(realpath "$3")")
builds+=("$(realpath "${1:-build}")")
"${builds[-1]}/src/corvane-batch" config init > /dev/null
"${builds[-1]}/bench/bench_mapping" --write-project "$ws" "$attos"
printf 'bench' > "$ws/code.txt"
file="$ws/CORVANE/PROJECTS/BENCH/BENCH_PROJECT.cvp"

declare -A sys
for build in "${builds[@]}"; do
  batch="$build/src/corvane-batch"
  cache="$ws/cache-$(basename "$(dirname "$build")")-$(basename "$build")"
  rm -rf "$cache"
  export CORVANE_CACHE_DIR="$cache"
  "$batch" --workspace "$ws" --code-file "$ws/code.txt" map "$file" --type "DATA TABLE" \
    > /dev/null 2>&1 || true
  printf '%s: cache folder of %s files\n' "$build" "$(find "$cache" -maxdepth 1 -type f | wc -l)"
  for name in "${commands[@]}"; do
    case "$name" in
      map) args=(map "$file" --type "DATA TABLE") ;;
      explain) args=(explain "$file" --machine M1 --tag LINE0_01_C0_01 --member MEMBER0) ;;
      manifest-export) args=(manifest-export "$file") ;;
    esac
    /usr/bin/time -f '%U %S' -o "$ws/time" \
      "$batch" --workspace "$ws" --code-file "$ws/code.txt" "${args[@]}" > /dev/null 2>&1 || true
    read -r user system < <(tail -1 "$ws/time")
    sys[$build/$name]=$system
    line=$(printf '  %-15s %6.2f s user %6.2f s system' "$name" "$user" "$system")
    if command -v strace > /dev/null; then
      strace -f -y -qq -o "$ws/trace" \
        "$batch" --workspace "$ws" --code-file "$ws/code.txt" "${args[@]}" > /dev/null 2>&1 || true
      listings=$(grep -c "getdents64([0-9]*<$cache>" "$ws/trace" || true)
      calls=$(grep -cE "^[0-9]+ +(openat|newfstatat|statx|lstat|stat|utimensat|unlinkat|renameat2?|faccessat2?|access|mkdir|readlink)\(.*$cache" "$ws/trace" || true)
      opened=$(grep -cE "openat\\(.*$cache.*[0-9a-f]{64}\"" "$ws/trace" || true)
      line+=$(printf ', folder listings %d, path lookups in the folder %d, cache files opened %d' \
        "$listings" "$calls" "$opened")
    fi
    echo "$line"
  done
done
if [ "${#builds[@]}" -eq 2 ]; then
  for name in "${commands[@]}"; do
    printf '%-15s system time %s / reference: %.2fx\n' "$name" "${builds[1]}" \
      "$(echo "${sys[${builds[1]}/$name]} / (${sys[${builds[0]}/$name]} + 0.005)" | bc -l)"
  done
fi
