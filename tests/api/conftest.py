"""Workspaces for the tests of the Python module: copies of the demonstration
workspace and of a generated project, each in a folder of its own, and the
batch program to compare with."""
import os
import shutil
import subprocess

import pytest

BATCH = os.environ["CORVANE_BATCH"]
DEMO = os.environ["CORVANE_DEMO"]
PROJECT_WRITER = os.environ.get("CORVANE_PROJECT_WRITER", "")
DEMO_PROJECT = "CORVANE/PROJECTS/DEMO/DEMO_PROJECT.cvp"
DEMO_PLAIN = "CORVANE/PROJECTS/DEMO/DEMO_DUMMY.cvp"
# The demonstration access codes, by level.
CODES = ["demo admin", "demo engineer", "demo designer", "demo planner", "demo viewer",
         "demo guest"]


class Workspace:
    def __init__(self, root):
        self.root = root

    def batch(self, *args, code=None, check=True):
        """Runs corvane-batch in the workspace; its standard output."""
        command = [BATCH]
        if code:
            path = self.root / "code.txt"
            path.write_text(code + "\n")
            command += ["--code-file", str(path)]
        done = subprocess.run(command + [str(a) for a in args], cwd=self.root,
                              capture_output=True, text=True, env=os.environ.copy())
        if check:
            assert done.returncode == 0, done.stderr
        return done.stdout

    def records(self, path, code):
        """The records of a project file, as `corvane-batch show` lists them."""
        return self.batch("show", path, code=code).splitlines()


def copy_demo(root):
    shutil.copytree(DEMO, root)
    return Workspace(root)


@pytest.fixture
def demo(tmp_path, monkeypatch):
    """The demonstration workspace, as the current folder."""
    ws = copy_demo(tmp_path / "api")
    monkeypatch.setenv("CORVANE_CONFIG", str(ws.root / "corvane-demo.ini"))
    # The PDF library writes no creation date, so equal runs give equal bytes.
    monkeypatch.setenv("RL_invariant", "1")
    monkeypatch.chdir(ws.root)
    return ws


@pytest.fixture
def demo_pair(tmp_path, demo):
    """The demonstration workspace twice: one for the module, one for the
    batch program."""
    return demo, copy_demo(tmp_path / "batch")


@pytest.fixture
def generated(tmp_path, monkeypatch):
    """A generated project of 300 attos on one machine, twice (module, batch);
    its access code "bench" opens level 1."""
    if not PROJECT_WRITER:
        pytest.skip("the project writer of the benchmarks is not built")
    config = tmp_path / "corvane.ini"
    monkeypatch.setenv("CORVANE_CONFIG", str(config))
    subprocess.run([BATCH, "config", "init"], check=True, capture_output=True)
    pair = []
    for name in ("api", "batch"):
        root = tmp_path / name
        root.mkdir()
        subprocess.run([PROJECT_WRITER, "--write-project", str(root), "300"], check=True,
                       capture_output=True)
        pair.append(Workspace(root))
    monkeypatch.chdir(pair[0].root)
    return pair
