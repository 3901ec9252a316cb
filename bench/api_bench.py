#!/usr/bin/env python3
"""The Python module on a large project: reading every atto's mapped data
through it against the mapping alone (the reference, timed in a process of
the core by bench_mapping --viewer-map), and data edits set in a loop.

usage: api_bench.py PROJECT_FILE PLAIN_COPY REFERENCE_SECONDS
(run by bench/api_bench.sh, which writes the project and times the reference)
"""
import sys
import time

import corvane


def fastest_after_first(work, runs=4):
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        result = work()
        times.append(time.perf_counter() - started)
    return min(times[1:]), result


def main():
    project_file, plain_copy, reference = sys.argv[1], sys.argv[2], float(sys.argv[3])
    project = corvane.open(project_file, code="bench")
    seconds, mapped = fastest_after_first(project.map)
    attos = sum(len(tags) for tags in mapped.values())
    values = sum(len(data) for tags in mapped.values() for data in tags.values())
    print(f"mapped data of {attos} attos ({values} values) through the module: {seconds:.3f} s")
    print(f"the mapping alone (reference): {reference:.3f} s")
    print(f"module / mapping: {seconds / reference:.2f}x (target: at most 1.5x)")

    # Data edits need level 0, which opens the plain copy.
    project = corvane.open(plain_copy, code="bench admin")
    machine = project.machine(project.machines[0])
    for component in project.components:
        project.set_editable(component, "MEMBER1")
    tags = [atto.tag for atto in machine.attos][:10000]
    started = time.perf_counter()
    for n, tag in enumerate(tags):
        machine.set_edit(tag, "MEMBER1", f"edit {n}")
    # Reading the edits back stores them: the time counts until they are in
    # the store.
    edits = machine.edits
    seconds = time.perf_counter() - started
    assert len(edits) == len(tags)
    print(f"{len(tags)} data edits in a loop, atto by atto, until stored: {seconds:.3f} s "
          f"(target: under 1 s)")


if __name__ == "__main__":
    main()
