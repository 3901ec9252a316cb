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
ATTO_CALL = ("Configuration.addAtto( machine_component = machine_component , tag_name = tag_name , "
             "tag_display_name = tag_display_name , data_power = data_power , data_voltage = data_voltage , "
             "data_description = data_description , data_io_type = data_io_type )")
OVERVIEW_CALL = ("Configuration.addAtto( machine_name = machine_name , machine_component = machine_component , "
                 "tag_name = tag_name , data_power = data_power )")


def features(text, nickname, x=150, y=100):
    return {"TEXT": text, "COLOR": "gray60", "X": x, "Y": y, "WIDTH": 12, "HEIGHT": 2, "FONT": 10,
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
            records.append(["MACHINES", machine, component, tag, features(display, nickname, 80 + 140 * index)])
        for record in sorted(records, key=lambda r: r[3]):
            add(record)
    for component, nickname in COMPONENTS.items():
        add(["VISUALIZATION", component, features("SAMPLE", nickname)])
    for machine in MACHINES:
        for setting in SETTINGS:
            add(["MACHINE SETTINGS", machine, setting, SETTING_VALUES[machine][setting]])
    for component, table in TABLES.items():
        add(["DEFAULT DATA", component, "TABLE", table])
    add(["DEFAULT DATA", "ALL", "TABLE SCRIPT", ALL_SCRIPT])
    add(["CONFIG GENERATORS", "DATASHEET", "MACHINE"])
    add(["CONFIG GENERATORS", "OVERVIEW", "PROJECT"])
    add(["GENESCRIPTS", "DATASHEET", "INITIALIZE",
         "Configuration.addInitialize( machine_name = machine_name , setting_supply_voltage = "
         "setting_supply_voltage , setting_location = setting_location )"])
    for component in COMPONENTS:
        add(["GENESCRIPTS", "DATASHEET", component, ATTO_CALL])
        add(["GENESCRIPTS", "OVERVIEW", component, OVERVIEW_CALL])
    add(["GENESCRIPTS", "DATASHEET", "FINALIZE", "Configuration.addFinalize( machine_name = machine_name )"])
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
