#!/usr/bin/env bash
# Runs a job-matrix pipeline on one computer, as a build pipeline would run it
# on several: a plan job splits the machines, one job per shard generates its
# part in a workspace of its own and keeps its record, and a last job lays the
# shards' trees over each other and verifies them against all records.
#
#   run_matrix.sh CORVANE_BATCH WORKSPACE PROJECT_FILE SHARDS [OUT_DIR]
#
# PROJECT_FILE is relative to WORKSPACE; OUT_DIR (default: a new temporary
# folder) receives shard-K/ (each job's workspace), records/ and combined/.
set -euo pipefail
batch="$1"
# The jobs run in their own folders: a program given by a path is found from
# any of them.
case "$batch" in */*) batch="$(cd "$(dirname "$batch")" && pwd)/$(basename "$batch")" ;; esac
workspace="$(cd "$2" && pwd)"
project="$3"
shards="$4"
out="${5:-$(mktemp -d)}"
mkdir -p "$out/records"

# The plan job: the matrix is read from the JSON plan.
"$batch" plan "$workspace/$project" --shards "$shards" --format json > "$out/plan.json"
echo "plan: $(grep -c '"shard"' "$out/plan.json") jobs"

# The matrix: each job starts from a fresh copy of the workspace, as a
# pipeline job starts from a fresh checkout.
for k in $(seq 1 "$shards"); do
  job="$out/shard-$k"
  rm -rf "$job"
  cp -r "$workspace" "$job"
  (cd "$job" && "$batch" --strict generate "$project" --generator ALL --shard "$k/$shards" \
     --record "$out/records/shard-$k.json" > "$out/shard-$k.log")
  echo "shard $k/$shards: done"
done

# The verify job: the jobs' trees laid over each other, checked against the
# combined records.
rm -rf "$out/combined"
cp -r "$workspace" "$out/combined"
for k in $(seq 1 "$shards"); do
  cp -r "$out/shard-$k/CORVANE/." "$out/combined/CORVANE/"
done
"$batch" verify "$out"/records/shard-*.json --workspace "$out/combined"
echo "pipeline output: $out/combined"
