#!/usr/bin/env python3
"""Measures what quorvel costs its users against baselines built in the same
run: time inside the macro call, time added to rustc's expand_crate pass,
and cold builds. See tools/bench/README.md."""

import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys

import gen
import measure
import setup

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REGISTRY = "/usr/share/cargo/registry"


def parse_args():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--quorvel", default=REPO, help="quorvel checkout to measure (default: this repository)")
    p.add_argument("--baseline-quorvel", metavar="PATH",
                   help="a second quorvel checkout, measured as variant `base` in the same rounds")
    p.add_argument("--work", default=os.path.join(REPO, "target", "bench"), help="scratch directory")
    p.add_argument("--runs", type=int, help="rounds of every variant (default 5, --quick 1)")
    p.add_argument("--cold-runs", type=int, help="rounds of the cold builds (default: --runs)")
    p.add_argument("--fns", type=int, help="fns in the benchmark crate (default 2000, --quick 500)")
    p.add_argument("--seed", type=int, default=6, help="generator seed")
    p.add_argument("--quick", action="store_true", help="one round, a smaller crate: a check that it all runs")
    p.add_argument("--only", default="1,2,3", help="targets to run, e.g. 1,2 (default 1,2,3)")
    p.add_argument("--jobs", type=int, default=4, help="cargo -j for preparing builds (default 4)")
    p.add_argument("--registry", default=REGISTRY, help="directory of packaged crate sources")
    p.add_argument("--install-packages", action="store_true",
                   help="run apt-get install for missing crate packages")
    args = p.parse_args()
    args.runs = args.runs or (1 if args.quick else 5)
    args.cold_runs = args.cold_runs or args.runs
    args.fns = args.fns or (500 if args.quick else 2000)
    args.only = {int(t) for t in args.only.split(",")}
    args.work = os.path.abspath(args.work)
    return args


def log(message):
    print(message, file=sys.stderr, flush=True)


def check_registry(args):
    missing = setup.missing_packages(args.registry)
    if not missing:
        return
    command = ["apt-get", "install", "-y", "--no-install-recommends", *missing]
    if args.install_packages:
        subprocess.run(command, check=True)
        return
    sys.exit(f"crate sources missing under {args.registry}; install them with:\n  {' '.join(command)}\n"
             "(or run this with --install-packages)")


def describe_checkout(path):
    def git(*words):
        r = subprocess.run(["git", "-C", path, *words], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return r.stdout.strip()
    commit = git("rev-parse", "--short", "HEAD") or "?"
    return commit + ("+changes" if git("status", "--porcelain", "--untracked-files=no") else "")


# ---- variants ----------------------------------------------------------

class Variant:
    def __init__(self, name, macro, opt3=False):
        self.name, self.macro, self.opt3 = name, macro, opt3
        self.root = None


def quorvel_checkouts(args):
    checkouts = {"quorvel": args.quorvel}
    if args.baseline_quorvel:
        checkouts["base"] = args.baseline_quorvel
    return {name: setup.quorvel_macro(path) for name, path in checkouts.items()}


def expansion_variants(args, quorvels, baselines):
    variants = [Variant(name, macro) for name, macro in quorvels.items()]
    variants += [Variant(name, macro) for name, macro in baselines.items()]
    variants.append(Variant("none", None))
    variants += [Variant(f"{name}-o3", macro, opt3=True) for name, macro in quorvels.items()]
    variants.append(Variant("syn-o3", baselines["syn"], opt3=True))
    return variants


def cold_variants(quorvels, baselines):
    """(kind, jobs-independent variant) pairs: the one-fn crate and the
    tokio app, with each quorvel and with the syn attribute."""
    macros = dict(quorvels, syn=baselines["syn"])
    return [(kind, Variant(name, macro)) for kind in ("crate", "tokio") for name, macro in macros.items()]


def write_expansion_crates(args, variants):
    groups = gen.generate(args.fns, args.seed)
    for v in variants:
        v.root = setup.write_bench_crate(os.path.join(args.work, "expand", v.name), v.name, v.macro, v.opt3,
                                         groups, args.seed)
    return gen.stats(groups)


def write_cold_crates(args, variants):
    for kind, v in variants:
        root = os.path.join(args.work, kind, v.name)
        write = setup.write_cold_crate if kind == "crate" else setup.write_tokio_app
        v.root = write(root, v.name, v.macro)


# ---- rounds ------------------------------------------------------------

def interleaved(rounds, items, run):
    """Runs `run(item)` for every item, A B C A B C ..., starting each round
    one item later so no variant always runs first. Returns a list per
    item, in round order."""
    results = {id(item): [] for item in items}
    for r in range(rounds):
        order = items[r % len(items):] + items[:r % len(items)]
        for item in order:
            results[id(item)].append(run(item))
    return [results[id(item)] for item in items]


def expansion_rounds(args, variants):
    def run(v):
        log(f"  {v.name}")
        calls = measure.macro_time(v.root) if v.macro else (0, 0)
        return {"macro_ns": calls[0], "calls": calls[1], "expand_s": measure.expand_crate_time(v.root)}
    data = {}
    for r in range(args.runs):
        log(f"expansion round {r + 1}/{args.runs}")
        for v, results in zip(variants, interleaved(1, variants[r % len(variants):] + variants[:r % len(variants)], run)):
            pass
    return data


def main():
    args = parse_args()
    check_registry(args)
    os.makedirs(args.work, exist_ok=True)
    setup.write_cargo_config(args.work, args.registry)
    baselines = setup.write_baselines(args.work)
    quorvels = quorvel_checkouts(args)
    print("not finished")


if __name__ == "__main__":
    main()
