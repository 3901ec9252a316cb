"""Two sessions on one project, each in a process of its own: the second
save never silently drops the first one's work, and the batch program and
the module say so the same way."""
import subprocess
import sys
import warnings

import pytest

import corvane
from conftest import BATCH, CODES, DEMO_PLAIN, DEMO_PROJECT

# A session driven line by line on standard input, answering each command
# once it is done: the test orders the two sessions by their answers.
SESSION = r"""
import sys, corvane
project = corvane.open(sys.argv[1], code=sys.argv[2] or None)
print("opened", flush=True)
for line in sys.stdin:
    command = line.split()
    if command[0] == "add":
        project.machine("LINE1").add_atto("PUMP", command[1])
        print("added", flush=True)
    elif command[0] == "save":
        try:
            project.save(force=command[1:] == ["force"])
            print("saved", flush=True)
        except corvane.ProjectChangedError as error:
            print("refused", error.path, flush=True)
"""


class Session:
    def __init__(self, path, code=""):
        self.process = subprocess.Popen([sys.executable, "-c", SESSION, path, code],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        assert self.answer() == "opened"

    def answer(self):
        return self.process.stdout.readline().strip()

    def do(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.answer()

    def close(self):
        self.process.stdin.close()
        assert self.process.wait(timeout=60) == 0


def tags(ws):
    return [line for line in ws.records(DEMO_PROJECT, CODES[1]) if "LINE1_09_PMPA" in line]


def test_the_second_of_two_saves_is_refused_and_nothing_is_lost(demo):
    first, second = Session(DEMO_PROJECT), Session(DEMO_PROJECT)
    assert first.do("add LINE1_09_PMPA_01") == "added"
    assert second.do("add LINE1_09_PMPA_02") == "added"
    assert first.do("save") == "saved"
    refused = second.do("save")
    assert refused.startswith("refused ") and refused.endswith("DEMO_PROJECT.cvp")
    assert len(tags(demo)) == 1 and "LINE1_09_PMPA_01" in tags(demo)[0]
    # Asked to, the second session saves over it; every archive copy stays.
    assert second.do("save force") == "saved"
    assert len(tags(demo)) == 1 and "LINE1_09_PMPA_02" in tags(demo)[0]
    archive = list((demo.root / "CORVANE/PROJECTS/DEMO/ARCHIVE").glob("DEMO_PROJECT_*.cvp"))
    assert len(archive) == 2
    first.close()
    second.close()


def test_an_older_plain_copy_warns_and_its_save_is_refused(demo):
    # A level-4 session saves the project file only; the plain copy stays older.
    project = corvane.open(DEMO_PROJECT, code=CODES[4])
    project.machine("LINE1").add_atto("PUMP", "LINE1_09_PMPA_01")
    project.save()
    project.close()

    with pytest.warns(corvane.StaleCopyWarning, match="THE PROJECT FILE IS NEWER THAN THIS "
                                                      "PLAIN COPY"):
        stale = corvane.open(DEMO_PLAIN, code=CODES[0])
    with pytest.raises(corvane.ProjectChangedError) as refused:
        stale.save()
    assert refused.value.path.endswith("DEMO_PROJECT.cvp") and not refused.value.locked
    assert len(tags(demo)) == 1

    # The batch program: the same warning, exit status 6 naming the file.
    code = demo.root / "code0.txt"
    code.write_text(CODES[0] + "\n")
    done = subprocess.run([BATCH, "--code-file", str(code), "save", DEMO_PLAIN],
                          capture_output=True, text=True)
    assert done.returncode == 6, done.stderr
    assert "THE PROJECT FILE IS NEWER THAN THIS PLAIN COPY" in done.stderr
    assert "THE PROJECT FILE CHANGED SINCE IT WAS OPENED: " in done.stderr
    assert "DEMO_PROJECT.cvp" in done.stderr and "--force" in done.stderr
    assert len(tags(demo)) == 1
    forced = subprocess.run([BATCH, "--code-file", str(code), "--force", "save", DEMO_PLAIN],
                            capture_output=True, text=True)
    assert forced.returncode == 0, forced.stderr
    assert tags(demo) == []


def test_a_project_another_window_has_open_is_refused_unless_forced(demo):
    import socket
    lock = demo.root / "CORVANE/PROJECTS/DEMO/.~lock.DEMO_PROJECT.cvp#"
    lock.write_text("colleague,%s,1,2026-12-18T09:45:00\n" % socket.gethostname())
    project = corvane.open(DEMO_PROJECT)
    with pytest.raises(corvane.ProjectChangedError) as refused:
        project.save()
    assert refused.value.locked
    assert "THE PROJECT IS OPEN IN ANOTHER SESSION: colleague ON" in str(refused.value)
    project.save(force=True)
    done = subprocess.run([BATCH, "save", DEMO_PROJECT], capture_output=True, text=True)
    assert done.returncode == 6 and "colleague" in done.stderr
    assert lock.read_text().startswith("colleague,")
