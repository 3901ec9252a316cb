#!/usr/bin/env bash
# Times the import of a 50,000-row manifest workbook through corvane-batch.
# usage: bench/manifest_import.sh [build dir]
set -euo pipefail
BUILD="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export CORVANE_CONFIG="$work/corvane.ini"
"$BUILD/src/corvane-batch" config init > /dev/null
/usr/bin/python3 - "$CORVANE_CONFIG" <<'PY'
import configparser, sys
import openpyxl
from cryptography.fernet import Fernet
key = configparser.ConfigParser()
key.read(sys.argv[1])
members = ["M%02d" % i for i in range(20)]
store = {"CONFIGURATION": [["CONFIGURATION", "COMPATIBILITY", "V03"], ["CONFIGURATION", "FILE_NAME", "BIG"]],
         "ADD": [["ADD", "COMPONENT", "PUMP"]] + [["ADD", "DATA", m] for m in members],
         "VISUALIZATION": [["VISUALIZATION", "PUMP", {"TEXT": "S", "NICKNAME": "NICK"}]]}
open("BIG.cvp", "wb").write(Fernet(key["file"]["key"].strip('"').encode()).encrypt(repr(store).encode()))
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("MANIFEST")
ws.append(["MACHINE", "COMPONENT", "NAME"] + members)
for i in range(50000):
    ws.append(["LINE%d" % (i % 10), "PUMP", "A_%02d_NICK_%02d" % (i // 1000 % 99 + 1, i % 1000 + 1)] +
              ["value %d" % i] * len(members))
wb.create_sheet("MACHINE SETTINGS").append(["MACHINE", "SETTING", "VALUE"])
wb.save("BIG.xlsx")
PY
start=$(date +%s.%N)
"$BUILD/src/corvane-batch" --workspace "$work" manifest-import BIG.cvp BIG.xlsx --save 2>&1 | tail -3
end=$(date +%s.%N)
echo "50,000-row manifest imported and saved in $(echo "$end - $start" | bc) s"
