"""The Python module against the batch program, its access levels, its bad
input and the interpreter it runs in."""
import ast
import builtins
import os
import re
import signal
import sys
import threading
import zipfile

import pytest

import corvane
from conftest import CODES, DEMO_PLAIN, DEMO_PROJECT

BENCH_PROJECT = "CORVANE/PROJECTS/BENCH/BENCH_PROJECT.cvp"


def viewer_data(lines):
    """{machine: {tag: data}} of the VIEWER DATA records among plain lines."""
    data = {}
    for line in lines:
        if line.startswith("['VIEWER DATA'"):
            record = ast.literal_eval(line)
            data.setdefault(record[1], {})[record[3]] = record[4]
    return data


def generated_files(root):
    """Each generated file's content; a workbook's parts but the one that
    holds its creation time."""
    out = {}
    base = root / "CORVANE" / "GENERATED FILES"
    for path in sorted(base.rglob("*")):
        if not path.is_file():
            continue
        if path.suffix == ".xlsx":
            with zipfile.ZipFile(path) as z:
                content = {n: z.read(n) for n in z.namelist() if n != "docProps/core.xml"}
        else:
            content = path.read_bytes()
        out[str(path.relative_to(base))] = content
    return out


def without_times(log):
    return re.sub(r"\d{8}_\d{4}", "DATE", log)


# ---- equal to the batch program


def test_generated_files_and_logs_equal_the_batch_programs(demo_pair):
    api, batch = demo_pair
    project = corvane.open(DEMO_PROJECT)
    machine_log = project.generate("ALL")
    project_log = project.generate_project("OVERVIEW")
    batch_machine_log = batch.batch("generate", DEMO_PROJECT, "--generator", "ALL")
    batch_project_log = batch.batch("generate-project", DEMO_PROJECT, "--generator", "OVERVIEW")
    assert without_times(machine_log) == without_times(batch_machine_log)
    assert without_times(project_log) == without_times(batch_project_log)
    files = generated_files(api.root)
    assert len(files) == 5
    assert files == generated_files(batch.root)


def test_mapped_data_equals_the_batch_programs_on_the_demo(demo_pair):
    api, batch = demo_pair
    mapped = corvane.open(DEMO_PROJECT, code=CODES[4]).map()
    # The batch program maps every step at level 0, which opens plain copies.
    batch.batch("map", DEMO_PLAIN, "--save", code=CODES[0])
    assert mapped == viewer_data(batch.records(DEMO_PLAIN, CODES[1]))
    assert mapped["LINE1"]["LINE1_01_PMPA_01"]["DESCRIPTION"] == "Feed pump"
    # One machine maps that machine only.
    assert corvane.open(DEMO_PROJECT, code=CODES[4]).map("LINE2") == {"LINE2": mapped["LINE2"]}


def test_mapped_data_equals_the_batch_programs_on_a_generated_project(generated):
    api, batch = generated
    mapped = corvane.open(BENCH_PROJECT, code="bench").map()
    batch.batch("map", BENCH_PROJECT, "--type", "DATA TABLE", "--save", code="bench")
    expected = viewer_data(batch.records(BENCH_PROJECT, "bench"))
    assert sum(len(tags) for tags in mapped.values()) == 300
    assert mapped == expected


def test_explain_prints_what_the_batch_program_prints(demo):
    project = corvane.open(DEMO_PROJECT, code=CODES[4])
    for member in (None, "DESCRIPTION"):
        args = ["explain", DEMO_PROJECT, "--machine", "LINE1", "--tag", "LINE1_01_PMPA_01"]
        args += ["--member", member] if member else []
        assert project.explain("LINE1", "LINE1_01_PMPA_01", member) == demo.batch(*args,
                                                                                 code=CODES[4])


def test_imports_store_the_same_records_as_the_batch_program(demo_pair):
    api, batch = demo_pair
    # An engine and a manifest of the demo, changed: a component without
    # attos, and a manifest whose first cell edit pins a new value.
    batch.batch("engine-export", DEMO_PROJECT, code=CODES[2])
    batch.batch("manifest-export", DEMO_PROJECT, code=CODES[4])
    engine = next((batch.root / "CORVANE" / "PROJECTS").rglob("*ENGINE*.cve"))
    manifest = next(batch.root.rglob("*MANIFEST*.xlsx"))
    import openpyxl
    book = openpyxl.load_workbook(manifest)
    sheet = book["MANIFEST"]
    header = [c.value for c in sheet[1]]
    for row in sheet.iter_rows(min_row=2):
        if row[header.index("POWER")].value is not None:
            row[header.index("POWER")].value = "9.9"
            break
    changed = batch.root / "changed.xlsx"
    book.save(changed)

    project = corvane.open(DEMO_PROJECT, code=CODES[2])
    project.import_engine(engine)
    project.import_manifest(str(changed))
    project.save()
    batch.batch("engine-import", DEMO_PROJECT, engine, "--save", code=CODES[2])
    batch.batch("manifest-import", DEMO_PROJECT, changed, "--save", code=CODES[2])
    saved = api.records(DEMO_PROJECT, CODES[1])
    assert saved == batch.records(DEMO_PROJECT, CODES[1])
    assert any(line.startswith("['DATA EDITS'") and "'9.9'" in line for line in saved)


def test_diff_reports_what_corvane_batch_diff_reports(demo_pair):
    api, batch = demo_pair
    original = api.root / "original.cvp"
    original.write_bytes((api.root / DEMO_PROJECT).read_bytes())
    project = corvane.open(DEMO_PROJECT, code=CODES[1])
    assert project.diff(original).equal
    project.machine("LINE1").set_setting("LOCATION", "Hall C")
    project.set_table("PUMP", {"VOLTAGE": "230"})
    diff = project.diff(original)
    assert diff and {c["section"] for c in diff.changes} == {"SETTINGS", "TABLES"}
    project.save()
    report = api.batch("diff", original, DEMO_PROJECT, code=CODES[1], check=False)
    assert diff.text == report


def test_the_workspace_may_be_another_folder(demo, tmp_path, monkeypatch):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    monkeypatch.chdir(elsewhere)
    project = corvane.open(demo.root / DEMO_PROJECT, workspace=demo.root)
    project.generate("DATASHEET", ["LINE2"])
    machine_files = demo.root / "CORVANE" / "GENERATED FILES" / "DEMO" / "GENERATED FILES MACHINE"
    assert (machine_files / "LINE2" / "DATASHEET" / "LINE2_IO_LIST.xlsx").is_file()
    assert not (elsewhere / "CORVANE").exists()


# ---- changes


def test_changes_reach_the_store_and_the_mapping(demo):
    project = corvane.open(DEMO_PLAIN, code=CODES[0])
    line1 = project.machine("LINE1")
    line1.add_atto("VALVE", "LINE1_02_VLVA_01", position=(400, 250))
    added = line1.atto("LINE1_02_VLVA_01")
    assert added.component == "VALVE" and added.position == (400, 250)
    assert added.look["TEXT"] == "LINE1-02 VLVA-01"
    assert [a.tag for a in line1.attos] == sorted(a.tag for a in line1.attos)
    line1.move_atto("LINE1_02_VLVA_01", (10, 20))
    assert line1.atto("LINE1_02_VLVA_01").position == (10, 20)
    line1.remove_atto("LINE1_01_VLVA_02")
    with pytest.raises(KeyError):
        line1.atto("LINE1_01_VLVA_02")

    line1.set_setting("LOCATION", "Hall C")
    assert line1.settings["LOCATION"] == "Hall C"
    project.set_table("VALVE", {"POWER": "'0.2'"})
    project.set_editable("PUMP", "DESCRIPTION")
    line1.set_edit("LINE1_01_PMPA_01", "DESCRIPTION", "Main feed")
    assert line1.edits == {"LINE1_01_PMPA_01": {"DESCRIPTION": "Main feed"}}
    mapped = project.map("LINE1")["LINE1"]
    assert mapped["LINE1_01_PMPA_01"]["DESCRIPTION"] == "Main feed"
    assert mapped["LINE1_02_VLVA_01"]["POWER"] == "0.2"
    assert "LINE1_01_VLVA_02" not in mapped
    line1.clear_edit("LINE1_01_PMPA_01", "DESCRIPTION")
    assert line1.edits == {}
    assert project.map("LINE1")["LINE1"]["LINE1_01_PMPA_01"]["DESCRIPTION"] == "Feed pump"


def test_nothing_is_written_until_save(demo):
    folder = demo.root / "CORVANE" / "PROJECTS"
    before = {p: p.read_bytes() for p in folder.rglob("*") if p.is_file()}
    project = corvane.open(DEMO_PROJECT, code=CODES[1])
    project.machine("LINE2").add_atto("PUMP", "LINE2_05_PMPA_01")
    project.machine("LINE2").set_setting("LOCATION", "Hall D")
    project.set_all_script("addScript(1, 99, PUMP, DESCRIPTION, 'Any pump')")
    project.map()
    after = {p: p.read_bytes() for p in folder.rglob("*") if p.is_file()}
    assert after == before
    project.save_as("DEMO2")
    reopened = corvane.open("CORVANE/PROJECTS/DEMO2/DEMO2_PROJECT.cvp")
    assert reopened.name == "DEMO2"
    assert "LINE2_05_PMPA_01" in [a.tag for a in reopened.machine("LINE2").attos]


# ---- access levels

# Each operation and the highest level that may do it.
OPERATIONS = [
    ("map", 4, lambda p: p.map()),
    ("explain", 4, lambda p: p.explain("LINE1", "LINE1_01_PMPA_01", "POWER")),
    ("diff", 1, lambda p: p.diff(DEMO_PROJECT)),
    ("set_editable", 0, lambda p: p.set_editable("PUMP", "DESCRIPTION")),
    ("set_edit", 0, lambda p: p.machine("LINE1").set_edit("LINE1_01_PMPA_01", "POWER", "X")),
    ("set_setting", 3, lambda p: p.machine("LINE1").set_setting("LOCATION", "X")),
    ("set_table", 3, lambda p: p.set_table("PUMP", {"VOLTAGE": "230"})),
    ("set_all_script", 1, lambda p: p.set_all_script("pass")),
    ("set_genescript", 1, lambda p: p.set_genescript("DATASHEET", "PUMP", "pass")),
    ("import_engine", 2, lambda p: p.import_engine("missing.cve")),
    ("import_generator", 2, lambda p: p.import_generator("missing.cvg")),
    ("import_manifest", 4, lambda p: p.import_manifest("missing.xlsx")),
    ("add_atto", 5, lambda p: p.machine("LINE2").add_atto("PUMP", "LINE2_09_PMPA_01")),
    ("generate", 5, lambda p: p.generate("DATASHEET", "LINE2")),
    ("generate_project", 5, lambda p: p.generate_project("OVERVIEW")),
    ("save", 5, lambda p: p.save()),
]


def test_every_gated_method_has_its_level_from_the_table():
    named = {("Machine." if name in ("set_edit", "set_setting", "add_atto") else "Project.") + name:
             highest for name, highest, _ in OPERATIONS}
    gated = {method: level for method, level in corvane.LEVELS.items() if method != "open"}
    assert named == gated


@pytest.mark.parametrize("level", range(6))
def test_access_levels(demo, level):
    for name, highest, operation in OPERATIONS:
        project = corvane.open(DEMO_PLAIN if level == 0 else DEMO_PROJECT, code=CODES[level])
        assert project.level == level
        if level > highest:
            with pytest.raises(corvane.AccessError) as raised:
                operation(project)
            assert raised.value.required == highest, name
        else:
            try:
                operation(project)
            except corvane.FileError:
                pass  # the missing files of the imports: the level was enough
            except ValueError:
                assert name == "set_edit"  # the level was enough; POWER takes no edits


def test_an_unknown_code_is_an_access_error(demo):
    with pytest.raises(corvane.AccessError) as raised:
        corvane.open(DEMO_PROJECT, code="no such code")
    assert raised.value.required is None and str(raised.value)


# ---- bad input


def test_bad_input(demo):
    project = corvane.open(DEMO_PROJECT, code=CODES[1])
    line1 = project.machine("LINE1")
    type_errors = [
        ("name", lambda: project.machine(1)),
        ("machines", lambda: project.map(machines=3)),
        ("machines", lambda: project.map(machines=["LINE1", 2])),
        ("value", lambda: line1.set_setting("LOCATION", 5)),
        ("position", lambda: line1.add_atto("PUMP", "LINE1_07_PMPA_01", position="here")),
        ("tag", lambda: line1.remove_atto(None)),
        ("table", lambda: project.set_table("PUMP", "VOLTAGE = 1")),
        ("generator", lambda: project.generate(None)),
        ("path", lambda: corvane.open(5)),
        ("other", lambda: project.diff(1.5)),
    ]
    for argument, call in type_errors:
        with pytest.raises(TypeError, match=argument):
            call()
    key_errors = [
        lambda: project.machine("LINE9"),
        lambda: line1.atto("LINE1_99_PMPA_01"),
        lambda: line1.set_setting("COLOUR", "red"),
        lambda: line1.add_atto("ROBOT", "LINE1_07_RBTA_01"),
        lambda: project.map(["LINE1", "LINE9"]),
        lambda: project.generate("NO_SUCH"),
        lambda: project.explain("LINE1", "LINE1_99_PMPA_01"),
        lambda: project.explain("LINE1", "LINE1_01_PMPA_01", "WEIGHT"),
        lambda: project.set_table("PUMP", {"WEIGHT": "1"}),
    ]
    for call in key_errors:
        with pytest.raises(KeyError):
            call()
    with pytest.raises(ValueError):
        line1.add_atto("PUMP", "LINE1_01_PMPA_01")  # taken
    with pytest.raises(ValueError):
        line1.add_atto("PUMP", "line1 pump")
    with pytest.raises(corvane.FileError):
        corvane.open("CORVANE/PROJECTS/NONE/NONE_PROJECT.cvp")
    with pytest.raises(corvane.FileError):
        corvane.open(DEMO_PLAIN)  # a plain copy opens at level 0 only


def test_a_closed_project_says_so(demo):
    first = corvane.open(DEMO_PROJECT)
    line1 = first.machine("LINE1")
    second = corvane.open(DEMO_PROJECT)
    for call in (lambda: first.machines, lambda: line1.attos, first.save):
        with pytest.raises(corvane.FileError, match="CLOSED"):
            call()
    assert first.closed and not second.closed
    with second as project:
        assert project.machines == ["LINE1", "LINE2"]
    assert second.closed


# ---- the interpreter the module runs in

MESSY_SCRIPT = """\
import builtins, signal, sys, wave
builtins.left_behind = 1
sys.setrecursionlimit(4321)
signal.signal(signal.SIGTERM, lambda *args: None)
signal.signal(signal.SIGINT, signal.SIG_IGN)
addScript(1, 99, PUMP, DESCRIPTION, 'Messy pump')"""


def interpreter_state():
    return (dict(sys.modules), dict(vars(builtins)), sys.getrecursionlimit(),
            {s: signal.getsignal(s) for s in signal.valid_signals()})


def test_a_run_leaves_the_interpreter_as_it_found_it(demo):
    assert "wave" not in sys.modules
    before = interpreter_state()
    project = corvane.open(DEMO_PROJECT, code=CODES[1])
    project.set_all_script(MESSY_SCRIPT)
    mapped = project.map()
    assert mapped["LINE2"]["LINE2_01_PMPA_01"]["DESCRIPTION"] == "Messy pump"
    project.generate("DATASHEET")
    assert interpreter_state() == before


def test_ctrl_c_cancels_a_run(demo):
    project = corvane.open(DEMO_PROJECT, code=CODES[1])
    project.set_all_script("import time\nwhile True:\n    try:\n        time.sleep(0.01)\n"
                           "    except BaseException:\n        pass")
    handler = signal.getsignal(signal.SIGINT)
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        project.map()
    timer.join()
    assert "RUN CANCELLED" in project.log
    assert signal.getsignal(signal.SIGINT) is handler
    # The next run runs.
    project.set_all_script("pass")
    assert project.map()["LINE1"]


def test_script_errors_raise_with_their_rows(demo):
    project = corvane.open(DEMO_PROJECT, code=CODES[1])
    project.set_all_script("addScript(1, 99, PUMP, DESCRIPTION, 1 / 0)")
    with pytest.raises(corvane.ScriptError) as raised:
        project.map()
    assert raised.value.rows and all(r.startswith("<---ERROR--->") for r in raised.value.rows)
    assert any("ZeroDivisionError" in r for r in raised.value.rows)
    assert raised.value.log == project.log
    assert project.map(strict=False)["LINE1"]
