#!/usr/bin/env bash
# Runs both generators of the demonstration workspace through corvane-batch
# on a copy of it, then reads the outputs back: the PDFs with pdfinfo, the
# I/O lists with openpyxl.
set -euo pipefail
BATCH="$1"
PYTHON="$2"
EXAMPLE="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$EXAMPLE/." "$work/"
cd "$work"
export CORVANE_CONFIG="$work/corvane-demo.ini"
project=CORVANE/PROJECTS/DEMO/DEMO_PROJECT.cvp

"$BATCH" --strict generate "$project" --generator ALL > machine.log
"$BATCH" --strict generate-project "$project" --generator OVERVIEW > project.log
grep -q "FILES DATASHEET GENERATED FOR MACHINE: LINE2" machine.log
grep -q "FILES OVERVIEW GENERATED FOR PROJECT: DEMO" project.log

out="CORVANE/GENERATED FILES/DEMO"
pages() { pdfinfo "$1" | awk '/^Pages:/ {print $2}'; }
test "$(pages "$out/GENERATED FILES MACHINE/LINE1/DATASHEET/LINE1_DATASHEET.pdf")" = 1
test "$(pages "$out/GENERATED FILES MACHINE/LINE2/DATASHEET/LINE2_DATASHEET.pdf")" = 1
# The overview: a summary page and a page per machine.
test "$(pages "$out/GENERATED FILES PROJECT/OVERVIEW/DEMO_OVERVIEW.pdf")" = 3

"$PYTHON" - "$out/GENERATED FILES MACHINE/LINE1/DATASHEET/LINE1_IO_LIST.xlsx" <<'PY'
import sys
import openpyxl
rows = list(openpyxl.load_workbook(sys.argv[1], read_only=True)["IO LIST"].iter_rows(values_only=True))
assert rows[0] == ("TAG", "DISPLAY NAME", "COMPONENT", "I/O TYPE", "VOLTAGE"), rows[0]
assert [r[0] for r in rows[1:]] == ["LINE1_01_PMPA_01", "LINE1_01_VLVA_01", "LINE1_01_VLVA_02",
                                    "LINE1_02_MOTA_01", "LINE1_02_PMPA_01"], rows
assert rows[4][3] == "AO" and rows[2][4] == "24", rows
PY
# UPDATE ALL METHODS finds every call line and every signature line where
# they are: it changes neither the genescripts (it stores them again, in a
# new order) nor the libraries.
echo "demo engineer" > engineer.code
for generator in DATASHEET OVERVIEW; do
  "$BATCH" --code-file engineer.code update-methods "$project" --generator "$generator" --save \
    > /dev/null 2>&1
  cmp "CORVANE/LIBRARIES/$generator/LIBRARY_CONFIGURATION.py" \
      "$EXAMPLE/CORVANE/LIBRARIES/$generator/LIBRARY_CONFIGURATION.py"
done
diff <(grep "^\['GENESCRIPTS'" "$EXAMPLE/CORVANE/PROJECTS/DEMO/DEMO_DUMMY.cvp" | sort) \
     <(grep "^\['GENESCRIPTS'" CORVANE/PROJECTS/DEMO/DEMO_DUMMY.cvp | sort)

# The plain copy shipped beside the project file holds the project's records.
"$PYTHON" - "$EXAMPLE" <<'PY'
import ast, configparser, os, sys
from cryptography.fernet import Fernet
example = sys.argv[1]
config = configparser.ConfigParser()
config.read(os.path.join(example, "corvane-demo.ini"))
folder = os.path.join(example, "CORVANE", "PROJECTS", "DEMO")
with open(os.path.join(folder, "DEMO_PROJECT.cvp"), "rb") as f:
    store = ast.literal_eval(Fernet(config["file"]["key"].strip('"').encode()).decrypt(f.read()).decode())
with open(os.path.join(folder, "DEMO_DUMMY.cvp"), encoding="utf-8") as f:
    copy = [ast.literal_eval(line) for line in f.read().splitlines()]
assert copy == [record for records in store.values() for record in records], "DEMO_DUMMY.cvp differs"
PY

# Level 0 opens the plain copy shipped beside the project file.
echo "demo admin" > admin.code
"$BATCH" --code-file admin.code --strict map "$EXAMPLE/CORVANE/PROJECTS/DEMO/DEMO_DUMMY.cvp" \
  > admin-map.log 2> admin-map.err
grep -q "Project - Succesfully Opened" admin-map.err
grep -q "<---OK--->" admin-map.log
# The pipeline runner: two shards in workspaces of their own, laid over each
# other, hold the machine files of the one-job run, and their records verify
# the combined tree.
"$EXAMPLE/../pipeline/run_matrix.sh" "$BATCH" "$EXAMPLE" "$project" 2 "$work/matrix" > matrix.log
grep -q "^FILES VERIFIED: " matrix.log
machines="GENERATED FILES/DEMO/GENERATED FILES MACHINE"
diff <(cd "CORVANE/$machines" && find . -type f | sort) \
     <(cd "$work/matrix/combined/CORVANE/$machines" && find . -type f | sort)
cp CORVANE/PROJECTS/DEMO/DEMO_PROJECT.cvp "$work/matrix/combined/CORVANE/$machines/LINE1/DATASHEET/LINE1_IO_LIST.xlsx"
set +e
"$BATCH" verify "$work"/matrix/records/shard-*.json --workspace "$work/matrix/combined" > verify.log
status=$?
set -e
test "$status" = 1
grep -q "^DIFFERENT: CORVANE/$machines/LINE1/DATASHEET/LINE1_IO_LIST.xlsx$" verify.log
echo "demo example ok"
