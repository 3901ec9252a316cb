#!/usr/bin/env bash
# `corvane-batch generate --jobs 2` against `--jobs 1` on a plant of 8
# machines x 500 attos (mapping with a default table, a genescript that
# writes a small text file per atto), both in this run; then the CPU time of
# each worker of the two-job run, and what the machine gives two processes
# of pure Python at the time (the ceiling of the speed-up).
# usage: bench/batch_jobs.sh [BUILD_DIR] [MACHINES] [ATTOS] [LINES]
# LINES (default 40) sets the lines per data member in each atto's file:
# the weight of the genescript against the fixed cost of a machine.
set -euo pipefail
build="$(realpath "${1:-build}")"
machines="${2:-8}"
attos="${3:-500}"
lines="${4:-40}"
batch="$build/src/corvane-batch"
ws="$(mktemp -d)"
trap 'rm -rf "$ws"' EXIT
export CORVANE_CONFIG="$ws/corvane.ini" CORVANE_CACHE_DIR="$ws/cache"
"$batch" config init > /dev/null
python3 - "$ws" "$machines" "$attos" "$lines" <<'PY'
import configparser, os, sys
from cryptography.fernet import Fernet
ws, machines, attos, lines = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
config = configparser.ConfigParser()
config.read(os.path.join(ws, "corvane.ini"))
key = config["file"]["key"].strip('"').encode()
script = ("import os\n"
          "lines = ['%s %s %d' % (tag_name, k, i) for i in range(" + str(lines) + ") for k in sorted(DATA)]\n"
          "open(os.path.join(Script.FOLDER_PATH_OUTPUTS, tag_name + '.txt'), 'w')"
          ".write(chr(10).join(lines))")
store = {
    "CONFIGURATION": [["CONFIGURATION", "COMPATIBILITY", "V03"],
                      ["CONFIGURATION", "FILE_NAME", "JOBS"]],
    "ADD": [["ADD", "MACHINE", "M%d" % m] for m in range(1, machines + 1)]
           + [["ADD", "COMPONENT", "PUMP"], ["ADD", "GENERATOR", "G"]]
           + [["ADD", "DATA", "D%d" % d] for d in range(8)],
    "MACHINES": [["MACHINES", "M%d" % m, "PUMP", "A_%02d_P_%02d" % (a // 100 + 1, a % 100 + 1), {}]
                 for m in range(1, machines + 1) for a in range(attos)],
    "DEFAULT DATA": [["DEFAULT DATA", "PUMP", "TABLE",
                      {"D%d" % d: "tag_name + '-%d'" % d for d in range(8)}]],
    "GENESCRIPTS": [["GENESCRIPTS", "G", "PUMP", script]],
}
folder = os.path.join(ws, "CORVANE", "PROJECTS", "JOBS")
os.makedirs(folder)
with open(os.path.join(folder, "JOBS_PROJECT.cvp"), "wb") as f:
    f.write(Fernet(key).encrypt(repr(store).encode()))
PY
file="$ws/CORVANE/PROJECTS/JOBS/JOBS_PROJECT.cvp"

# The CPU seconds of each worker of the newest run, sampled while it runs.
sample_workers() {
  local parent=$1 out=$2
  local tick
  tick=$(getconf CLK_TCK)
  while kill -0 "$parent" 2> /dev/null; do
    for p in $(pgrep -P "$parent" || true); do
      awk -v t="$tick" '{ print $1, ($14 + $15) / t }' "/proc/$p/stat" 2> /dev/null >> "$out" || true
    done
    sleep 0.1
  done
}

declare -A seconds
# run JOBS [sample]: with "sample", the CPU of the workers is sampled; the
# sampler starts processes of its own several times a second, which costs
# the run on 2 cores, so the timed runs go without it.
run() {
  local jobs=$1
  rm -rf "$ws/out-$jobs"
  local start end
  start=$(date +%s.%N)
  "$batch" --workspace "$ws/out-$jobs" --strict generate "$file" --generator G --jobs "$jobs" \
    > "$ws/log-$jobs" 2> "$ws/err-$jobs" &
  local parent=$!
  local sampler=
  if [ "${2:-}" = sample ]; then
    : > "$ws/cpu-$jobs"
    sample_workers "$parent" "$ws/cpu-$jobs" &
    sampler=$!
  fi
  wait "$parent" || { echo "--jobs $jobs failed:" >&2; tail -n 5 "$ws/err-$jobs" "$ws/log-$jobs" >&2; exit 1; }
  end=$(date +%s.%N)
  [ -z "$sampler" ] || wait "$sampler" || true
  seconds[$jobs]=$(echo "$end - $start" | bc -l)
}

# A first run of each fills the script cache, as a pipeline's later runs find
# it: the scripts name the workspace, and each run has a workspace of its own.
run 1
run 2
for jobs in 1 2; do
  run "$jobs"
  printf -- '--jobs %s: %.2f s\n' "$jobs" "${seconds[$jobs]}"
done
# The same log text, the minute stamps of the runs (which may straddle a
# minute) made alike.
unstamped() { sed -E 's/[0-9]{8}_[0-9]{4}/STAMP/g' "$1"; }
cmp <(unstamped "$ws/log-1") <(unstamped "$ws/log-2") > /dev/null \
  || { echo "the logs differ" >&2; exit 1; }
diff -r "$ws/out-1/CORVANE/GENERATED FILES" "$ws/out-2/CORVANE/GENERATED FILES" > /dev/null \
  || { echo "the generated files differ" >&2; exit 1; }
wall2=${seconds[2]}
run 2 sample
awk -v wall="${seconds[2]}" '{ cpu[$1] = $2 }
  END { for (p in cpu) printf "worker %s: %.2f s CPU (%.0f%% of a sampled run of %.2f s)\n", p, cpu[p], 100 * cpu[p] / wall, wall }' \
  "$ws/cpu-2" | sort
printf 'speed-up --jobs 2 / --jobs 1: %.2fx (target: at least 1.7x on 2 cores)\n' \
  "$(echo "${seconds[1]} / $wall2" | bc -l)"

# What this machine gives two processes now: a loop of pure Python alone,
# then two at once (other work on the machine, or cores that share their
# units, keep this below 2x; the speed-up above cannot pass it).
loop() { python3 -c 'sum(range(20_000_000))'; }
start=$(date +%s.%N)
loop
middle=$(date +%s.%N)
loop &
loop
wait
end=$(date +%s.%N)
printf 'two pure-Python loops at once against one after the other: %.2fx\n' \
  "$(echo "2 * ($middle - $start) / ($end - $middle)" | bc -l)"
