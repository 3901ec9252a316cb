"""Builds values from a neutral JSON description and prints repr of each.

Texts come as lists of code points and floats as hexadecimal, so nothing of
the program under test takes part in building the values. One repr per line:
repr never writes a raw line break.
"""
import json
import sys


def build(node):
    (tag, payload), = node.items()
    if tag == "n":
        return None
    if tag == "b":
        return bool(payload)
    if tag == "i":
        return int(payload)
    if tag == "f":
        return float.fromhex(payload)
    if tag == "s":
        return "".join(chr(c) for c in payload)
    if tag == "l":
        return [build(x) for x in payload]
    if tag == "d":
        return {build({"s": k}): build(v) for k, v in payload}
    raise ValueError(tag)


def main():
    with open(sys.argv[1], encoding="ascii") as f:
        values = json.load(f)
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
        for node in values:
            out.write(repr(build(node)))
            out.write("\n")


main()
