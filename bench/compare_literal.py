#!/usr/bin/env python3
"""Times our value-literal writer and reader against CPython's repr and
ast.literal_eval on the very same text, in one run, and prints the ratios.

usage: bench/compare_literal.py [path to bench_value_literal]
"""
import ast
import json
import os
import subprocess
import sys
import tempfile
import time

binary = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench_value_literal"

with tempfile.TemporaryDirectory() as tmp:
    sample = os.path.join(tmp, "store.txt")
    subprocess.run([binary, "--write-sample", sample], check=True)
    with open(sample, encoding="utf-8") as f:
        text = f.read()
    size_mb = len(text.encode("utf-8")) / 1e6

    t0 = time.perf_counter()
    value = ast.literal_eval(text)
    py_read = time.perf_counter() - t0

    best_repr = min(
        (lambda t: (repr(value), time.perf_counter() - t)[1])(time.perf_counter())
        for _ in range(3))
    if repr(value) != text:
        sys.exit("the written text differs from repr of the value it reads back as")
    del value

    out = subprocess.run([binary, "--benchmark_format=json"], check=True,
                         capture_output=True, text=True).stdout
    results = {b["name"].split("/")[0]: b["real_time"] / 1e3 for b in json.loads(out)["benchmarks"]}

ours_write = results["BM_WriteLiteral"]
ours_read = results["BM_ReadLiteral"]
print(f"text: {size_mb:.1f} MB")
print(f"write: ours {size_mb / ours_write:8.1f} MB/s   repr             {size_mb / best_repr:8.1f} MB/s"
      f"   ratio {best_repr / ours_write:6.1f}x (target >= 3x)")
print(f"read:  ours {size_mb / ours_read:8.1f} MB/s   ast.literal_eval {size_mb / py_read:8.1f} MB/s"
      f"   ratio {py_read / ours_read:6.1f}x (target >= 30x)")
