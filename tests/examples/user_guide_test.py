#!/usr/bin/env python3
"""Runs the user guide: every command and code sample in it.

Each code block of the guide is preceded by a comment that says what to do
with it (HTML comments, which the rendered guide does not show):

  <!-- run -->                  the block is shell commands: run them, in
                                order with the blocks before, in a home of
                                their own where corvane-batch is the one built
                                and corvane starts the window offscreen for a
                                few seconds;
  <!-- save: FILE -->            the block is written to FILE in the folder
                                the run blocks before left the tour in (a
                                Python script that a run block then runs);
  <!-- output -->               the last run block printed these lines;
  <!-- output of: NAME -->      what the guide tells in words (a library
                                broken on purpose) printed these lines: the
                                scenario NAME below does it;
  <!-- record: K, A, B -->      the block is part of the text of the record
                                [K, A, B, text] of the demonstration project;
  <!-- file: PATH -->           the block is part of the file CORVANE/PATH of
                                the demonstration workspace;
  <!-- not run: REASON -->      the block is not run (installs, root), and
                                the guide says why.

In expected text a line "..." stands for any lines, "..." inside a line for
any text, and a date stamp (20261215_2038) for any date stamp. A block
without a comment fails the test: a sample nobody checks drifts from the
program.

usage: user_guide_test.py GUIDE CORVANE_BATCH CORVANE EXAMPLE_DEMO
"""
import ast
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap

ANNOTATION = re.compile(r"^<!--\s*(run|output of|output|record|file|save|not run)\s*:?\s*(.*?)\s*-->$")

# What the guide tells in words and shows the log of, done on a copy of the
# demonstration workspace the tour made.
SCENARIOS = {
    "describe divides by zero": r"""
        rm -rf ~/broken && cp -r ~/corvane-demo ~/broken && cd ~/broken
        sed -i 's|^    if description and description != "NA":|    return 1 / 0\n&|' \
            CORVANE/LIBRARIES/DATASHEET/LIBRARY_GENERATOR.py
        status=0
        corvane-batch --strict generate CORVANE/PROJECTS/DEMO/DEMO_PROJECT.cvp --generator ALL || status=$?
        test $status -eq 3
    """,
    "describe never returns": r"""
        rm -rf ~/broken && cp -r ~/corvane-demo ~/broken && cd ~/broken
        sed -i 's|^    if description and description != "NA":|    while True:\n        pass\n&|' \
            CORVANE/LIBRARIES/DATASHEET/LIBRARY_GENERATOR.py
        status=0
        corvane-batch --strict --timeout 3 generate CORVANE/PROJECTS/DEMO/DEMO_PROJECT.cvp --generator ALL || status=$?
        test $status -eq 4
    """,
}
DATE_STAMP = re.compile(r"\d{8}_\d{4}")


def blocks(guide):
    """(line number, annotation, argument, text) of every code block."""
    lines = open(guide, encoding="utf-8").read().split("\n")
    found = []
    i = 0
    pending = None
    previous_blank = True
    while i < len(lines):
        line = lines[i]
        match = ANNOTATION.match(line.strip())
        if match:
            pending = (match.group(1), match.group(2))
            i += 1
            continue
        if line.startswith("```"):
            start = i
            i += 1
            body = []
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            found.append((start + 1, pending, "\n".join(body)))
            pending = None
            i += 1
            previous_blank = False
            continue
        if line.startswith("    ") and previous_blank:
            start = i
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i][4:])
                i += 1
            while body and not body[-1].strip():
                body.pop()
            found.append((start + 1, pending, "\n".join(body)))
            pending = None
            previous_blank = True
            continue
        if line.strip():
            # Prose between a comment and its block drops the comment.
            pending = None if not line.startswith("<!--") else pending
        previous_blank = not line.strip()
        i += 1
    return found


def pattern(expected):
    """A regular expression over '\n'-joined lines for the expected text."""
    parts = []
    for line in textwrap.dedent(expected).split("\n"):
        line = line.rstrip()
        if line.strip() == "...":
            parts.append(r"(?:[^\n]*\n)*?")
            continue
        chunks = []
        for piece in line.split("..."):
            stamped = DATE_STAMP.split(piece)
            chunks.append(r"\d{8}_\d{4}".join(re.escape(p) for p in stamped))
        parts.append(r"[^\n]*?".join(chunks) + r"\n")
    return "".join(parts)


def contains(actual, expected):
    text = "\n".join(line.rstrip() for line in actual.split("\n")) + "\n"
    return re.search(r"(?:^|\n)" + pattern(expected), text) is not None


def main(guide, batch, window, demo):
    failures = []
    skipped = []
    work = tempfile.mkdtemp(prefix="corvane-guide-")
    try:
        home = os.path.join(work, "home")
        binaries = os.path.join(work, "bin")
        share = os.path.join(work, "share", "corvane", "examples")
        os.makedirs(home)
        os.makedirs(binaries)
        os.makedirs(share)
        shutil.copytree(demo, os.path.join(share, "demo"))
        os.symlink(os.path.abspath(batch), os.path.join(binaries, "corvane-batch"))
        # The window starts offscreen and is ended after a few seconds: it
        # has started when it is still running then.
        with open(os.path.join(binaries, "corvane"), "w") as f:
            f.write('#!/bin/sh\nQT_QPA_PLATFORM=offscreen timeout 4 "%s" "$@" >/dev/null\n'
                    'status=$?\n[ $status -eq 124 ] && exit 0\nexit $status\n' % os.path.abspath(window))
        os.chmod(os.path.join(binaries, "corvane"), 0o755)
        env = {key: value for key, value in os.environ.items()
               if key not in ("CORVANE_CONFIG", "CORVANE_ACCESS_CODE", "XDG_CONFIG_HOME")}
        env.update(HOME=home, PATH=binaries + ":/usr/bin:/bin")
        state = os.path.join(work, "state")
        with open(state, "w") as f:
            f.write("cd %s\n" % home)

        record_texts = {}
        for line in open(os.path.join(demo, "CORVANE", "PROJECTS", "DEMO", "DEMO_DUMMY.cvp"), encoding="utf-8"):
            record = ast.literal_eval(line)
            if len(record) >= 4 and isinstance(record[-1], str):
                record_texts[", ".join(str(field) for field in record[:-1])] = record[-1]

        last_output = None
        for number, annotation, text in blocks(guide):
            where = "user-guide.md:%d" % number
            if annotation is None:
                failures.append("%s: a code block without a comment saying how it is checked" % where)
                continue
            kind, argument = annotation
            if kind == "not run":
                if not argument:
                    failures.append("%s: 'not run' without a reason" % where)
                skipped.append(where)
            elif kind in ("run", "output of"):
                if kind == "output of" and argument not in SCENARIOS:
                    failures.append("%s: no scenario named %s" % (where, argument))
                    continue
                script = (textwrap.dedent(SCENARIOS[argument]) if kind == "output of"
                          else text.replace("/usr/share/corvane/examples", share))
                wrapped = ("set -e\nsource %s\ntrap 'export -p > %s.env; echo \"cd \\\"$PWD\\\"\" >> %s.env' EXIT\n%s\n"
                           % (state, state, state, script))
                run = subprocess.run(["bash", "-c", wrapped], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, timeout=900)
                last_output = run.stdout.decode("utf-8", "replace").replace(home, "/home/ana")
                if run.returncode != 0:
                    failures.append("%s: the commands ended with status %d:\n%s"
                                    % (where, run.returncode, last_output[-3000:]))
                # A scenario leaves the tour's place and settings as they were.
                if kind == "run" and os.path.exists(state + ".env"):
                    os.replace(state + ".env", state)
                if kind == "output of" and not contains(last_output, text):
                    failures.append("%s: %s did not print\n%s\nbut\n%s"
                                    % (where, argument, text, last_output[-3000:]))
            elif kind == "save":
                if not argument or "/" in argument:
                    failures.append("%s: 'save' needs a file name" % where)
                    continue
                saving = "source %s\ncat > %s <<'CORVANE_GUIDE_END'\n%s\nCORVANE_GUIDE_END\n" % (
                    state, argument, text)
                run = subprocess.run(["bash", "-c", saving], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, timeout=60)
                if run.returncode != 0:
                    failures.append("%s: %s not written: %s" % (where, argument, run.stdout))
            elif kind == "output":
                if last_output is None:
                    failures.append("%s: output without commands before it" % where)
                elif not contains(last_output, text):
                    failures.append("%s: the commands before did not print\n%s\nbut\n%s"
                                    % (where, text, last_output[-3000:]))
            elif kind == "record":
                stored = record_texts.get(argument)
                if stored is None:
                    failures.append("%s: the demonstration project has no record [%s, text]" % (where, argument))
                elif not contains(stored, text):
                    failures.append("%s: the record [%s] does not read\n%s" % (where, argument, text))
            elif kind == "file":
                path = os.path.join(demo, "CORVANE", argument)
                if not os.path.isfile(path):
                    failures.append("%s: no file %s in the demonstration workspace" % (where, argument))
                elif not contains(open(path, encoding="utf-8").read(), text):
                    failures.append("%s: %s does not read\n%s" % (where, argument, text))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL " + failure + "\n")
    print("user guide: %d blocks not run (%s)" % (len(skipped), ", ".join(skipped)))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
