#!/usr/bin/env python3
"""Measures what quorvel costs its users against baselines built in the same
run: time inside the macro call, time added to rustc's expand_crate pass,
cold builds with where their time goes, and the CPU the C++ core takes to
compile at each optimisation level. See tools/bench/README.md."""

import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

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
    p.add_argument("--only", default="1,2,3,4",
                   help="parts to run, e.g. 1,2 (default 1,2,3,4; 4 is the core's own compile)")
    p.add_argument("--compilers", default="g++,clang++",
                   help="C++ compilers for the core's own compile (default g++,clang++; missing ones skipped)")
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


def expansion_variants(quorvels, baselines):
    variants = [Variant(name, macro) for name, macro in quorvels.items()]
    variants += [Variant(name, macro) for name, macro in baselines.items()]
    variants.append(Variant("none", None))
    variants += [Variant(f"{name}-o3", macro, opt3=True) for name, macro in quorvels.items()]
    variants.append(Variant("syn-o3", baselines["syn"], opt3=True))
    return variants


def cold_variants(quorvels, baselines):
    """(kind, variant) pairs: the one-fn crate and the tokio app, with each
    quorvel and with the syn attribute."""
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

def interleaved(rounds, items, run, label):
    """Runs `run(item)` for every item, A B C A B C ..., starting each round
    one item later so no variant always runs first. Returns a list of
    results per item, in round order."""
    results = [[] for _ in items]
    for r in range(rounds):
        log(f"{label}: round {r + 1}/{rounds}")
        for offset in range(len(items)):
            i = (r + offset) % len(items)
            results[i].append(run(items[i]))
    return results


def expansion_rounds(args, variants):
    def run(v):
        ns, calls = measure.macro_time(v.root) if v.macro and 1 in args.only else (None, 0)
        expand = measure.expand_crate_time(v.root) if 2 in args.only else None
        return {"macro_ns": ns, "calls": calls, "expand_crate_s": expand}
    results = interleaved(args.runs, variants, run, "expansion")
    return {v.name: r for v, r in zip(variants, results)}


def cold_rounds(args, variants, jobs):
    items = [(kind, v, j) for j in jobs for kind, v in variants]
    def run(item):
        kind, v, j = item
        return measure.cold_build(v.root, j, args.work)
    results = interleaved(args.cold_runs, items, run, "cold builds")
    return {f"{kind}/{v.name}/j{j}": r for (kind, v, j), r in zip(items, results)}


# ---- report ------------------------------------------------------------

def median(values):
    return statistics.median(values) if values else float("nan")


def paired_ratio(a, b):
    """Median of the round-by-round ratios a[i] / b[i]."""
    return median([x / y for x, y in zip(a, b) if y])


def verdict(ratio, limit):
    if limit is None:
        return ""
    return "met" if ratio <= limit else "NOT met"


def table(title, header, rows):
    lines = [f"\n{title}", "| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def ratio_rows(pairs):
    rows = []
    for name, a, b, limit, shown in pairs:
        if a and b:
            r = paired_ratio(a, b)
            rows.append([name, f"{r:.3f}", shown or "-", verdict(r, limit)])
    return rows


def macro_report(data, count):
    """Target 1: µs per fn inside the macro calls."""
    per_fn = {name: [r["macro_ns"] / 1e3 / count for r in runs if r["macro_ns"] is not None]
              for name, runs in data.items()}
    values = [[name, f"{median(v):.1f}", f"{min(v):.1f}-{max(v):.1f}", str(data[name][0]["calls"])]
              for name, v in per_fn.items() if v]
    pairs = [
        ("quorvel / walk", per_fn.get("quorvel"), per_fn.get("walk"), 1.5, "<= 1.5"),
        ("quorvel / syn", per_fn.get("quorvel"), per_fn.get("syn"), None, "about 1/10"),
        ("quorvel-o3 / syn-o3", per_fn.get("quorvel-o3"), per_fn.get("syn-o3"), 1 / 8, "<= 1/8"),
        ("walk / syn", per_fn.get("walk"), per_fn.get("syn"), None, None),
        ("base / walk", per_fn.get("base"), per_fn.get("walk"), 1.5, "<= 1.5"),
        ("base-o3 / syn-o3", per_fn.get("base-o3"), per_fn.get("syn-o3"), 1 / 8, "<= 1/8"),
        ("quorvel / base", per_fn.get("quorvel"), per_fn.get("base"), None, None),
        ("quorvel-o3 / base-o3", per_fn.get("quorvel-o3"), per_fn.get("base-o3"), None, None),
    ]
    return (table("Target 1: inside the macro call (self-profile expand_proc_macro), us per fn",
                  ["variant", "median", "min-max", "calls"], values)
            + table("Target 1 ratios (median of per-round ratios)", ["ratio", "value", "target", ""],
                    ratio_rows(pairs)))


def expand_report(data, count):
    """Target 2: µs per fn added to expand_crate against the crate without
    the attribute, round by round."""
    none = [r["expand_crate_s"] for r in data["none"]]
    added = {name: [(r["expand_crate_s"] - n) * 1e6 / count for r, n in zip(runs, none)]
             for name, runs in data.items() if name != "none" and runs[0]["expand_crate_s"] is not None}
    values = [["none (whole pass, s)", f"{median(none):.3f}", f"{min(none):.3f}-{max(none):.3f}"]]
    values += [[name, f"{median(v):.1f}", f"{min(v):.1f}-{max(v):.1f}"] for name, v in added.items()]
    pairs = [
        ("quorvel / syn", added.get("quorvel"), added.get("syn"), 1 / 6, "<= 1/6"),
        ("quorvel / walk", added.get("quorvel"), added.get("walk"), None, None),
        ("quorvel-o3 / syn-o3", added.get("quorvel-o3"), added.get("syn-o3"), None, None),
        ("base / syn", added.get("base"), added.get("syn"), 1 / 6, "<= 1/6"),
        ("quorvel / base", added.get("quorvel"), added.get("base"), None, None),
    ]
    return (table("Target 2: added to expand_crate (-Z time-passes) vs no attribute, us per fn",
                  ["variant", "median", "min-max"], values)
            + table("Target 2 ratios (median of per-round ratios)", ["ratio", "value", "target", ""],
                    ratio_rows(pairs)))


def cold_report(data, jobs):
    walls = {key: [wall for wall, _ in runs] for key, runs in data.items()}
    values = [[key, f"{median(v):.2f}", f"{min(v):.2f}-{max(v):.2f}"] for key, v in walls.items()]
    limits = {("crate", jobs[0]): 0.5, ("crate", jobs[-1]): 0.5, ("tokio", jobs[0]): 1.10}
    pairs = []
    for j in jobs:
        for kind in ("crate", "tokio"):
            limit = limits.get((kind, j))
            shown = f"<= {limit}" if limit else None
            for name in ("quorvel", "base"):
                pairs.append((f"{kind} -j{j}: {name} / syn", walls.get(f"{kind}/{name}/j{j}"),
                              walls.get(f"{kind}/syn/j{j}"), limit, shown))
            pairs.append((f"{kind} -j{j}: quorvel / base", walls.get(f"{kind}/quorvel/j{j}"),
                          walls.get(f"{kind}/base/j{j}"), None, None))
    return (table("Target 3: cold cargo build, s (crate = one-fn crate, tokio = tokio app)",
                  ["build", "median", "min-max"], values)
            + table("Target 3 ratios (median of per-round ratios)", ["ratio", "value", "target", ""],
                    ratio_rows(pairs))
            + breakdown_report(data, jobs))


# The units of a one-fn crate's cold build that the macro brings.
MACRO_CRATES = ("quorvel", "baseline-syn", "syn", "quote", "proc-macro2", "unicode-ident")


def breakdown_report(data, jobs):
    """Where each one-fn crate's cold build goes, per unit cargo ran
    (`cargo build --timings`): the build script's compile and run (for
    quorvel, the run is the C++ core's compile), and each library."""
    rows = []
    for j in jobs:
        for key, runs in data.items():
            kind, name, at = key.split("/")
            if kind != "crate" or at != f"j{j}":
                continue
            units = sorted({unit for _, per_unit in runs for unit in per_unit})
            for unit in units:
                if not unit.startswith(MACRO_CRATES):
                    continue
                seconds = [per_unit[unit] for _, per_unit in runs if unit in per_unit]
                rows.append([f"{name} -j{j}", unit, f"{median(seconds):.2f}"])
    return table("Target 3 breakdown: one-fn crate, s per unit (median; units overlap in time)",
                 ["build", "unit", "median"], rows)


def core_compile_rounds(args, checkouts):
    """The C++ core compiled as one unit with the build script's flags, per
    checkout, compiler and level, interleaved."""
    compilers = [c for c in args.compilers.split(",") if shutil.which(c)]
    items = [(name, path, c, level) for c in compilers for level in ("", "-O1", "-Os", "-O0")
             for name, path in checkouts.items()]
    scratch = os.path.join(args.work, "core-compile")
    def run(item):
        name, path, compiler, level = item
        return measure.core_compile(path, compiler, level, os.path.join(scratch, name))
    results = interleaved(args.cold_runs, items, run, "core compile")
    return {f"{name}/{compiler}/{level or 'as built'}": r for (name, _, compiler, level), r in zip(items, results)}


def core_compile_report(data):
    """Target 4: the core's compile CPU; quorvel against base as built."""
    values = []
    for key, runs in data.items():
        cpu = [c for c, _ in runs]
        size = runs[0][1]
        values.append([key, f"{median(cpu):.2f}", f"{min(cpu):.2f}-{max(cpu):.2f}", str(size)])
    pairs = []
    for key in data:
        name, compiler, level = key.split("/")
        if name != "quorvel":
            continue
        base = data.get(f"base/{compiler}/{level}")
        limit = 1 / 3 if compiler == "g++" and level == "as built" else None
        if base:
            pairs.append((f"{compiler} {level}: quorvel / base", [c for c, _ in data[key]],
                          [c for c, _ in base], limit, "<= 1/3" if limit else None))
    return (table("Target 4: the C++ core compiled as one unit with the build script's flags, CPU s",
                  ["checkout/compiler/level", "median", "min-max", "code bytes"], values)
            + table("Target 4 ratios (median of per-round ratios)", ["ratio", "value", "target", ""],
                    ratio_rows(pairs)))


def header(args, count, tokens):
    rustc = subprocess.run(["rustc", "--version"], stdout=subprocess.PIPE, text=True).stdout.strip()
    lines = [
        f"date {datetime.date.today().isoformat()}, {os.cpu_count()} cores, {rustc}",
        f"quorvel {args.quorvel} at {describe_checkout(args.quorvel)}",
    ]
    if args.baseline_quorvel:
        lines.append(f"base    {args.baseline_quorvel} at {describe_checkout(args.baseline_quorvel)}")
    if args.only & {1, 2}:
        lines.append(f"{count} fns, {tokens:.0f} tokens each on average (seed {args.seed}), {args.runs} rounds")
    if args.only & {3, 4}:
        lines.append(f"cold builds and core compiles: {args.cold_runs} rounds")
    return "\n".join(lines)


# ---- main --------------------------------------------------------------

def prepare_all(args, roots, prepare=measure.prepare):
    for root in roots:
        log(f"preparing {os.path.relpath(root, args.work)}")
        prepare(root, args.jobs)


def main():
    args = parse_args()
    check_registry(args)
    os.makedirs(args.work, exist_ok=True)
    setup.write_cargo_config(args.work, args.registry)
    baselines = setup.write_baselines(args.work)
    quorvels = quorvel_checkouts(args)
    results, report = {"args": vars(args) | {"only": sorted(args.only)}}, []

    expansion = expansion_variants(quorvels, baselines)
    count, tokens = write_expansion_crates(args, expansion)
    report.append(header(args, count, tokens))
    if args.only & {1, 2}:
        prepare_all(args, [v.root for v in expansion])
        data = expansion_rounds(args, expansion)
        results["expansion"] = data
        if 1 in args.only:
            report.append(macro_report(data, count))
        if 2 in args.only:
            report.append(expand_report(data, count))

    if 3 in args.only:
        cold = cold_variants(quorvels, baselines)
        write_cold_crates(args, cold)
        prepare_all(args, [v.root for _, v in cold], measure.prepare_cold)
        jobs = sorted({2, os.cpu_count() or 2})
        data = cold_rounds(args, cold, jobs)
        results["cold"] = data
        report.append(cold_report(data, jobs))

    if 4 in args.only:
        paths = {"quorvel": args.quorvel}
        if args.baseline_quorvel:
            paths["base"] = args.baseline_quorvel
        data = core_compile_rounds(args, paths)
        results["core_compile"] = data
        report.append(core_compile_report(data))

    with open(os.path.join(args.work, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    text = "\n".join(report)
    with open(os.path.join(args.work, "report.md"), "w") as f:
        f.write(text + "\n")
    print(text)


if __name__ == "__main__":
    try:
        main()
    except measure.BuildError as error:
        sys.exit(str(error))
