#!/usr/bin/env python3
"""Times saving and opening a 50,000-atto project (literal + Fernet token, and
back) against CPython doing the same work on the same input in the same run:
repr + cryptography's Fernet, and Fernet + ast.literal_eval.

usage: bench/compare_project.py [path to bench_project_file]
"""
import ast
import base64
import json
import os
import subprocess
import sys
import tempfile
import time

from cryptography.fernet import Fernet

binary = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench_project_file"
fernet = Fernet(base64.urlsafe_b64encode(bytes(range(32))))

with tempfile.TemporaryDirectory() as tmp:
    text_file = os.path.join(tmp, "store.txt")
    token_file = os.path.join(tmp, "store.token")
    subprocess.run([binary, "--write-sample", text_file, token_file], check=True)
    with open(text_file, "rb") as f:
        text = f.read()
    with open(token_file, "rb") as f:
        token = f.read()
    size_mb = len(text) / 1e6

    t0 = time.perf_counter()
    store = ast.literal_eval(fernet.decrypt(token).decode("utf-8"))
    py_open = time.perf_counter() - t0

    t0 = time.perf_counter()
    saved = fernet.encrypt(repr(store).encode("utf-8"))
    py_save = time.perf_counter() - t0
    if fernet.decrypt(saved) != text:
        sys.exit("CPython's save differs from the program's text")
    del store, saved

    out = subprocess.run([binary, "--benchmark_format=json"], check=True,
                         capture_output=True, text=True).stdout
    results = {b["name"].split("/")[0]: b["real_time"] / 1e3 for b in json.loads(out)["benchmarks"]}

ours_save = results["BM_SaveProject"]
ours_open = results["BM_OpenProject"]
print(f"project text: {size_mb:.1f} MB")
print(f"save: ours {ours_save * 1e3:8.1f} ms   CPython repr+Fernet           {py_save * 1e3:9.1f} ms"
      f"   ratio {py_save / ours_save:6.1f}x (target >= 10x)")
print(f"open: ours {ours_open * 1e3:8.1f} ms   CPython Fernet+literal_eval   {py_open * 1e3:9.1f} ms"
      f"   ratio {py_open / ours_open:6.1f}x (target >= 10x)")
