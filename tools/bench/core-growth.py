#!/usr/bin/env python3
"""Growth exponents of the core: runs quorvel_bench's growth benchmarks and
prints, for each shape, the time per token (per byte for the literal) at
1x, 10x and 100x and the exponent k of time ~ size^k between 10x and 100x
and over the whole range (1 is linear).

Usage: core-growth.py [--bench build/quorvel_bench] [--min-time SEC]
"""
import argparse
import json
import math
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bench", default=os.path.join(ROOT, "build", "quorvel_bench"))
    ap.add_argument("--min-time", default="0.2")
    args = ap.parse_args()
    out = subprocess.run([args.bench, "--benchmark_filter=^growth/", "--benchmark_format=json",
                          "--benchmark_min_time=" + args.min_time],
                         check=True, capture_output=True, text=True).stdout
    shapes = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        _, shape, n = b["name"].split("/")
        per_byte = shape == "huge_literal"
        size = b["bytes"] if per_byte else b["tokens"]
        shapes.setdefault(shape, []).append((int(n), size, b["cpu_time"], per_byte))
    print("%-14s %8s %8s %8s %10s %10s %10s %9s %9s" %
          ("shape", "1x", "10x", "100x", "ns/unit", "ns/unit", "ns/unit", "k 10-100", "k 1-100"))
    for shape, runs in shapes.items():
        runs.sort()
        if len(runs) != 3:
            continue
        (_, s1, t1, per_byte), (_, s10, t10, _), (_, s100, t100, _) = runs
        unit = "B" if per_byte else "tok"
        print("%-14s %8s %8s %8s %10.2f %10.2f %10.2f %9.2f %9.2f" %
              (shape, "%d%s" % (s1, unit), "%d%s" % (s10, unit), "%d%s" % (s100, unit),
               t1 / s1, t10 / s10, t100 / s100,
               math.log(t100 / t10) / math.log(s100 / s10),
               math.log(t100 / t1) / math.log(s100 / s1)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
