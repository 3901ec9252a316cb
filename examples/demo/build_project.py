#!/usr/bin/env python3
"""Writes the demonstration project CORVANE/PROJECTS/DEMO/DEMO_PROJECT.cvp,
encrypted with the DEMONSTRATION key of corvane-demo.ini.

usage: /usr/bin/python3 build_project.py
"""
import configparser
import os

from cryptography.fernet import Fernet

HERE = os.path.dirname(os.path.abspath(__file__))

COMPONENTS = {"PUMP": "PMPA", "VALVE": "VLVA", "MOTOR": "MOTA"}
DATA = ["POWER", "VOLTAGE", "DESCRIPTION", "IO_TYPE"]
SETTINGS = ["SUPPLY_VOLTAGE", "LOCATION"]
MACHINES = {
    "LINE1": [("PUMP", "01", "01"), ("VALVE", "01", "01"), ("VALVE", "01", "02"), ("MOTOR", "02", "01"),
              ("PUMP", "02", "01")],
    "LINE2": [("PUMP", "01", "01"), ("MOTOR", "01", "01"), ("VALVE", "03", "01")],
}
TABLES = {
    "PUMP": {"POWER": "'5.5' if tag_unit_number == 1 else '7.5'", "VOLTAGE": "400", "DESCRIPTION": "NA",
             "IO_TYPE": "'DO'"},
    "VALVE": {"POWER": "0.1", "VOLTAGE": "24", "DESCRIPTION": "'Valve ' + tag_display_name", "IO_TYPE": "'DO'"},
    "MOTOR": {"POWER": "'%.1f' % (2.2 * id_area)", "VOLTAGE": "400", "DESCRIPTION": "NA", "IO_TYPE": "'AO'"},
}
ALL_SCRIPT = ("# Pumps of unit 01 feed the line, the others transfer.\n"
              "addScript(1, 1, PUMP, DESCRIPTION, 'Feed pump')\n"
              "addScript(1, 1, PUMP, DESCRIPTION, 'Feed pump')\n"
              "addScript(2, 99, PUMP, DESCRIPTION, 'Transfer pump')")
SETTING_VALUES = {"LINE1": {"SUPPLY_VOLTAGE": "400", "LOCATION": "Hall A"},
                  "LINE2": {"SUPPLY_VOLTAGE": "400", "LOCATION": "Hall B"}}


def parameter_names(component):
    """The names a genescript of the component passes on, as UPDATE ALL METHODS lists them."""
    names = ["machine_name"]
    if component not in ("INITIALIZE", "FINALIZE"):
        names += ["machine_component", "id_component", "id_area", "tag_name", "tag_area", "tag_unit_number",
                  "tag_nickname", "tag_subunit_number", "tag_display_name"]
        names += ["data_" + member.lower() for member in DATA]
        names.append("childs")
    return names + ["setting_" + setting.lower() for setting in SETTINGS]


def genescript(component):
    """A genescript as UPDATE ALL METHODS writes it: the default heading, then one call line of
    Configuration . addComponent ( name = name , ... ), so that the update finds and keeps it."""
    method = "add" + "".join(part.capitalize() for part in component.lower().split("_"))
    rule = "#" * 80
    arguments = " , ".join(" %s = %s " % (name, name) for name in parameter_names(component))
    return "%s\n#%s\n%s\n\nConfiguration . %s ( %s )" % (rule, component, rule, method, arguments)


def features(text, nickname, x=150, y=100):
    # 18 characters: wide enough for a display name such as LINE1-02 MOTA-01.
    return {"TEXT": text, "COLOR": "gray60", "X": x, "Y": y, "WIDTH": 18, "HEIGHT": 2, "FONT": 10,
            "WRAPLENGHT": 0, "LAYER": "0", "NICKNAME": nickname}


def build():
    store = {}

    def add(record):
        store.setdefault(record[0], []).append(record)

    add(["CONFIGURATION", "COMPATIBILITY", "V03"])
    add(["CONFIGURATION", "FILE_TYPE", "FILE_TYPE_PROJECT"])
    add(["CONFIGURATION", "FILE_NAME", "DEMO"])
    for name in SETTINGS:
        add(["ADD", "SETTINGS", name])
    for name in MACHINES:
        add(["ADD", "MACHINE", name])
    for name in COMPONENTS:
        add(["ADD", "COMPONENT", name])
    for name in DATA:
        add(["ADD", "DATA", name])
    for name in ["DATASHEET", "OVERVIEW"]:
        add(["ADD", "GENERATOR", name])
    for machine, attos in MACHINES.items():
        records = []
        for index, (component, unit, subunit) in enumerate(attos):
            nickname = COMPONENTS[component]
            tag = "_".join([machine, unit, nickname, subunit])
            display = "%s-%s %s-%s" % (machine, unit, nickname, subunit)
            records.append(["MACHINES", machine, component, tag, features(display, nickname, 80 + 170 * index)])
        for record in sorted(records, key=lambda r: r[3]):
            add(record)
    for component, nickname in COMPONENTS.items():
        # New attos appear below the row of the machines' attos.
        add(["VISUALIZATION", component, features("SAMPLE", nickname, 80, 220)])
    for machine in MACHINES:
        for setting in SETTINGS:
            add(["MACHINE SETTINGS", machine, setting, SETTING_VALUES[machine][setting]])
    for component, table in TABLES.items():
        add(["DEFAULT DATA", component, "TABLE", table])
    add(["DEFAULT DATA", "ALL", "TABLE SCRIPT", ALL_SCRIPT])
    add(["CONFIG GENERATORS", "DATASHEET", "MACHINE"])
    add(["CONFIG GENERATORS", "OVERVIEW", "PROJECT"])
    for generator in ["DATASHEET", "OVERVIEW"]:
        for component in ["INITIALIZE"] + list(COMPONENTS) + ["FINALIZE"]:
            add(["GENESCRIPTS", generator, component, genescript(component)])
    # The libraries travel with the project, so every access level runs them.
    for generator in ["DATASHEET", "OVERVIEW"]:
        for library in ["LIBRARY_API", "LIBRARY_GENERATOR", "LIBRARY_CONFIGURATION"]:
            with open(os.path.join(HERE, "CORVANE", "LIBRARIES", generator, library + ".py"), encoding="utf-8") as f:
                add(["LIBRARY", generator, library, f.read()])
    return store


def main():
    config = configparser.ConfigParser()
    config.read(os.path.join(HERE, "corvane-demo.ini"))
    key = config["file"]["key"].strip('"')
    token = Fernet(key.encode("ascii")).encrypt(repr(build()).encode("utf-8"))
    folder = os.path.join(HERE, "CORVANE", "PROJECTS", "DEMO")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "DEMO_PROJECT.cvp"), "wb") as f:
        f.write(token)


main()
