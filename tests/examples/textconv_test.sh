#!/usr/bin/env bash
# The README's git recipe, as a user follows it: installation settings of
# their own (no CORVANE_CONFIG), a project encrypted with them in a git
# repository, and `git diff` showing the change in plain lines through
# `corvane-batch --quiet ... show`. Then the same for files of another
# installation, named in the command; and `--quiet diff` silent when the
# files differ.
set -euo pipefail
BATCH="$1"
EXAMPLE="$2"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
unset CORVANE_CONFIG CORVANE_ACCESS_CODE XDG_CONFIG_HOME
export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t

# The user's own settings, as the README sets them up.
"$BATCH" config init > /dev/null
printf 'review code\n' > "$HOME/.config/corvane/review-code.txt"
"$BATCH" config set-code 1 < "$HOME/.config/corvane/review-code.txt" > /dev/null
printf 'admin code\n' > "$work/admin.txt"
"$BATCH" config set-code 0 < "$work/admin.txt" > /dev/null

# A project of theirs: the demonstration's plain copy saved with their key.
repo="$work/repo"
mkdir -p "$repo"
cp "$EXAMPLE/CORVANE/PROJECTS/DEMO/DEMO_DUMMY.cvp" "$work/plain.cvp"
"$BATCH" --quiet --code-file "$work/admin.txt" --workspace "$repo" save "$work/plain.cvp"
cd "$repo"
git init -q .
printf '*.cvp diff=corvane\n*.cve diff=corvane\n*.cvg diff=corvane\n' > .gitattributes
git config diff.corvane.textconv "$BATCH --quiet --code-file $HOME/.config/corvane/review-code.txt show"
git config diff.corvane.cachetextconv true
git add -A && git commit -qm first
sed -i 's/Hall A/Hall C/' "$work/plain.cvp"
"$BATCH" --quiet --code-file "$work/admin.txt" --workspace "$repo" save "$work/plain.cvp"
git diff > "$work/diff.txt" 2> "$work/diff.err"
grep -q "^-.*'Hall A'" "$work/diff.txt"
grep -q "^+.*'Hall C'" "$work/diff.txt"
test ! -s "$work/diff.err"

# Files of another installation: its settings named in the command.
other="$work/other"
cp -r "$EXAMPLE/." "$other/"
cd "$other"
git init -q .
printf '*.cvp diff=corvane\n' > .gitattributes
echo "demo engineer" > "$work/demo-code.txt"
git config diff.corvane.textconv \
  "env CORVANE_CONFIG=$other/corvane-demo.ini $BATCH --quiet --code-file $work/demo-code.txt show"
git add -A && git commit -qm first
CORVANE_CONFIG="$other/corvane-demo.ini" "$BATCH" --quiet --code-file "$work/demo-code.txt" \
  save CORVANE/PROJECTS/DEMO/DEMO_PROJECT.cvp
git diff --stat -- CORVANE/PROJECTS/DEMO/DEMO_PROJECT.cvp > /dev/null 2> "$work/other.err"
test ! -s "$work/other.err"

# diff's status 1 is its answer: nothing on the terminal with --quiet.
status=0
"$BATCH" --quiet --code-file "$HOME/.config/corvane/review-code.txt" diff \
  "$work/plain.cvp" "$EXAMPLE/CORVANE/PROJECTS/DEMO/DEMO_DUMMY.cvp" > "$work/d.out" 2> "$work/d.err" ||
  status=$?
test "$status" = 1
test ! -s "$work/d.err"
grep -q "Hall C" "$work/d.out"
echo "textconv ok"
