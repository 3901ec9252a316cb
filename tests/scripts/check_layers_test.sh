#!/usr/bin/env bash
# The layering check passes on the source tree and fails, naming file and
# line, on a copy of it with one upward include planted in each way.
set -euo pipefail
check="$1"
src="$2"

"$check" "$src"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

plant() {  # plant FILE LINE_TEXT EXPECTED_MESSAGE_PART
    rm -rf "$work/src"
    cp -r "$src" "$work/src"
    printf '%s\n' "$2" >> "$work/src/$1"
    local line
    line="$(wc -l < "$work/src/$1")"
    if out="$("$check" "$work/src" 2>&1)"; then
        echo "planted '$2' in $1 passed the check"; exit 1
    fi
    grep -qF "$work/src/$1:$line: " <<<"$out" || { echo "no file:line for $1:$line in: $out"; exit 1; }
    grep -qF "$3" <<<"$out" || { echo "expected '$3' in: $out"; exit 1; }
}

plant core/store/value.cpp '#include "core/mapping/automapping.h"' "core/mapping is a higher floor"
plant core/files/file_writer.cpp '#include "gui/kit/style.h"' "above the core"
plant core/model/attos.cpp '#include <QWidget>' "window header <QWidget>"
plant core/log/frame_logs.cpp '#include <QtGui/QColor>' "window header"
plant gui/kit/frames.cpp '#include "gui/shell/frame_body.h"' "gui/shell is a higher floor"
plant api/module.cpp '#include "gui/kit/style.h"' "the Python module stands on the core only"
plant api/project.cpp '#include "app/batch.h"' "the Python module stands on the core only"
plant api/caller_state.cpp '#include <QWidget>' "the Python module includes the window header"
# State a run would carry that is missing from the table of state.
plant core/mapping/automapping.cpp 'thread_local QString FrameAutomapping::FORGOTTEN;' \
    "FrameAutomapping::FORGOTTEN is thread_local state outside the table"
plant gui/kit/frames.cpp 'thread_local int pageCounter = 0;' \
    "pageCounter is thread_local state outside the table"
echo "layering check: passes on the tree, fails on every planted include and untabled state"
