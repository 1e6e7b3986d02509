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
    p.add_argument("--levels", default="-O2,-Os",
                   help="optimisation levels of extra quorvel variants inside the macro (CXXFLAGS appended "
                        "after the build script's level; default -O2,-Os; empty for none)")
    p.add_argument("--per-file", action="store_true",
                   help="part 4 also compiles each core source alone at each level (g++, quorvel only)")
    p.add_argument("--no-caches", action="store_true",
                   help="leave out the cold builds through ccache and sccache (run when installed)")
    p.add_argument("--jobs", type=int, default=4, help="cargo -j for preparing builds (default 4)")
    p.add_argument("--registry", default=REGISTRY, help="directory of packaged crate sources")
    p.add_argument("--install-packages", action="store_true",
                   help="run apt-get install for missing crate packages")
    args = p.parse_args()
    args.runs = args.runs or (1 if args.quick else 5)
    args.cold_runs = args.cold_runs or args.runs
    args.fns = args.fns or (500 if args.quick else 2000)
    args.only = {int(t) for t in args.only.split(",")}
    args.levels = [level for level in args.levels.split(",") if level]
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
    """One build to measure: `cxxflags` builds the core with those flags
    appended; `env` is added to its cold builds' environment."""

    def __init__(self, name, macro, opt3=False, cxxflags=None, env=None):
        self.name, self.macro, self.opt3 = name, macro, opt3
        self.cxxflags, self.env = cxxflags, env or {}
        self.root = None


def quorvel_checkouts(args):
    checkouts = {"quorvel": args.quorvel}
    if args.baseline_quorvel:
        checkouts["base"] = args.baseline_quorvel
    return {name: setup.quorvel_macro(path) for name, path in checkouts.items()}


def level_variant(flags):
    """The variant that builds the core with `flags` (-O1 gives quorvel-O1;
    several flags are joined with `_`, as a package name takes them)."""
    return "quorvel" + "_".join(flags.split())


def expansion_variants(quorvels, baselines, levels):
    variants = [Variant(name, macro) for name, macro in quorvels.items()]
    variants += [Variant(level_variant(level), quorvels["quorvel"], cxxflags=level) for level in levels]
    variants += [Variant(name, macro) for name, macro in baselines.items()]
    variants.append(Variant("none", None))
    variants += [Variant(f"{name}-o3", macro, opt3=True) for name, macro in quorvels.items()]
    variants.append(Variant("syn-o3", baselines["syn"], opt3=True))
    return variants


# Sccache's server for this harness alone, on a port of its own, so a
# server the user runs (and its cache) is neither used nor stopped.
SCCACHE_PORT = "4327"


def cache_envs(work):
    """{name: environment} of each compiler cache installed, each with its
    own cache directory under the scratch directory."""
    envs = {}
    if shutil.which("ccache"):
        envs["ccache"] = {"CXX": "ccache c++", "CCACHE_DIR": os.path.join(work, "caches", "ccache")}
    if shutil.which("sccache"):
        envs["sccache"] = {"RUSTC_WRAPPER": "sccache", "SCCACHE_DIR": os.path.join(work, "caches", "sccache"),
                           "SCCACHE_SERVER_PORT": SCCACHE_PORT}
    return envs


def stop_sccache(envs):
    if "sccache" in envs:
        subprocess.run(["sccache", "--stop-server"], env=dict(os.environ, **envs["sccache"]),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def cold_variants(quorvels, baselines, caches):
    """(kind, variant) pairs: the one-fn crate and the tokio app, with each
    quorvel and with the syn attribute; and the one-fn crate with quorvel
    through each compiler cache, warm (and the syn attribute through sccache,
    which caches its crates too)."""
    macros = dict(quorvels, syn=baselines["syn"])
    pairs = [(kind, Variant(name, macro)) for kind in ("crate", "tokio") for name, macro in macros.items()]
    for cache, env in caches.items():
        pairs.append(("crate", Variant(f"quorvel+{cache}", quorvels["quorvel"], env=env)))
        if cache == "sccache":
            pairs.append(("crate", Variant(f"syn+{cache}", baselines["syn"], env=env)))
    return pairs


def write_expansion_crates(args, variants):
    groups = gen.generate(args.fns, args.seed)
    for v in variants:
        v.root = setup.write_bench_crate(os.path.join(args.work, "expand", v.name), v.name, v.macro, v.opt3,
                                         groups, args.seed, cxxflags=v.cxxflags)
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


# Quorvel's own cold build, one job: the build script, the core as one unit
# and the Rust layer, one after the other.
OWN_BUILD_JOBS = 1


def cold_rounds(args, variants, jobs):
    items = [(kind, v, j) for j in jobs for kind, v in variants]
    items += [(kind, v, OWN_BUILD_JOBS) for kind, v in variants
              if kind == "crate" and v.name in ("quorvel", "base")]
    for kind, v, j in items:
        if v.env:
            # One build first fills the cache, in the same target directory
            # and with the same jobs (the units follow the jobs).
            log(f"filling the cache: {kind}/{v.name} -j{j}")
            measure.cold_build(v.root, j, args.work, v.env)
    def run(item):
        kind, v, j = item
        return measure.cold_build(v.root, j, args.work, v.env)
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


def paired_difference(a, b):
    """Median of the round-by-round differences a[i] - b[i]."""
    return median([x - y for x, y in zip(a, b)])


def gap_rows(pairs):
    return [[name, f"{paired_difference(a, b):.1f}"] for name, a, b in pairs if a and b]


def macro_report(data, count):
    """Inside the macro calls, µs per fn, against the walk and the floor of
    the rewrite in Rust alone."""
    per_fn = {name: [r["macro_ns"] / 1e3 / count for r in runs if r["macro_ns"] is not None]
              for name, runs in data.items()}
    values = [[name, f"{median(v):.1f}", f"{min(v):.1f}-{max(v):.1f}", str(data[name][0]["calls"])]
              for name, v in per_fn.items() if v]
    get = per_fn.get
    pairs = [
        ("quorvel / walk", get("quorvel"), get("walk"), 0.7, "<= 0.7"),
        ("floor / walk", get("floor"), get("walk"), None, "the floor: about 0.57"),
        ("quorvel / floor", get("quorvel"), get("floor"), None, None),
        ("quorvel / syn", get("quorvel"), get("syn"), None, None),
        ("quorvel-o3 / syn-o3", get("quorvel-o3"), get("syn-o3"), None, None),
        ("walk / syn", get("walk"), get("syn"), None, None),
        ("base / walk", get("base"), get("walk"), 0.7, "<= 0.7"),
        ("quorvel / base", get("quorvel"), get("base"), None, None),
        ("quorvel-o3 / base-o3", get("quorvel-o3"), get("base-o3"), None, None),
    ]
    pairs += [(f"{name} / quorvel", get(name), get("quorvel"), None, None)
              for name in per_fn if name.startswith("quorvel-O")]
    gaps = [("quorvel - floor", get("quorvel"), get("floor")), ("base - floor", get("base"), get("floor")),
            ("quorvel - walk", get("quorvel"), get("walk"))]
    return (table("Inside the macro call (self-profile expand_proc_macro), us per fn",
                  ["variant", "median", "min-max", "calls"], values)
            + table("Inside the macro call: ratios (median of per-round ratios)", ["ratio", "value", "target", ""],
                    ratio_rows(pairs))
            + table("Inside the macro call: the gap to the floor, us per fn (median of per-round differences)",
                    ["difference", "value"], gap_rows(gaps)))


def expand_report(data, count):
    """µs per fn added to expand_crate against the crate without the
    attribute, round by round."""
    none = [r["expand_crate_s"] for r in data["none"]]
    added = {name: [(r["expand_crate_s"] - n) * 1e6 / count for r, n in zip(runs, none)]
             for name, runs in data.items() if name != "none" and runs[0]["expand_crate_s"] is not None}
    values = [["none (whole pass, s)", f"{median(none):.3f}", f"{min(none):.3f}-{max(none):.3f}"]]
    values += [[name, f"{median(v):.1f}", f"{min(v):.1f}-{max(v):.1f}"] for name, v in added.items()]
    get = added.get
    pairs = [
        ("quorvel / syn", get("quorvel"), get("syn"), 1 / 8, "<= 1/8"),
        ("floor / syn", get("floor"), get("syn"), None, None),
        ("quorvel / floor", get("quorvel"), get("floor"), None, None),
        ("quorvel / walk", get("quorvel"), get("walk"), None, None),
        ("quorvel-o3 / syn-o3", get("quorvel-o3"), get("syn-o3"), None, None),
        ("base / syn", get("base"), get("syn"), 1 / 8, "<= 1/8"),
        ("quorvel / base", get("quorvel"), get("base"), None, None),
    ]
    return (table("Added to expand_crate (-Z time-passes) vs no attribute, us per fn",
                  ["variant", "median", "min-max"], values)
            + table("Added to expand_crate: ratios (median of per-round ratios)", ["ratio", "value", "target", ""],
                    ratio_rows(pairs)))


def cold_report(data, jobs):
    walls = {key: [wall for wall, _ in runs] for key, runs in data.items()}
    values = [[key, f"{median(v):.2f}", f"{min(v):.2f}-{max(v):.2f}"] for key, v in walls.items()]
    limits = {("crate", jobs[0]): 0.6, ("crate", jobs[-1]): 0.5, ("tokio", jobs[0]): 1.10}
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
        for name in sorted({key.split("/")[1] for key in walls}):
            if "+" not in name:
                continue
            # A warm cache against no cache, and against syn with and
            # without the same cache.
            uncached, cache = name.split("+")
            for other in dict.fromkeys([uncached, "syn", f"syn+{cache}"]):
                if other != name:
                    pairs.append((f"crate -j{j}: {name} (warm) / {other}", walls.get(f"crate/{name}/j{j}"),
                                  walls.get(f"crate/{other}/j{j}"), None, None))
    return (table("Cold cargo build, s (crate = one-fn crate, tokio = tokio app; +cache: a warm cache)",
                  ["build", "median", "min-max"], values)
            + table("Cold builds: ratios (median of per-round ratios)", ["ratio", "value", "target", ""],
                    ratio_rows(pairs))
            + own_build_report(data)
            + breakdown_report(data, sorted({int(key.split("/j")[1]) for key in data})))


def own_build_report(data):
    """Quorvel's own cold build on one job: its units' seconds summed
    (build script compile and run, the Rust layer), against the baseline's."""
    def own(name):
        runs = data.get(f"crate/{name}/j{OWN_BUILD_JOBS}", [])
        return [sum(s for unit, s in per_unit.items() if unit.startswith("quorvel")) for _, per_unit in runs]
    values = [[name, f"{median(v):.2f}", f"{min(v):.2f}-{max(v):.2f}"]
              for name, v in (("quorvel", own("quorvel")), ("base", own("base"))) if v]
    pairs = [("quorvel / base", own("quorvel"), own("base"), 0.4, "<= 0.4")]
    return (table(f"Quorvel's own cold build at -j {OWN_BUILD_JOBS}: its units summed, s",
                  ["checkout", "median", "min-max"], values)
            + table(f"Quorvel's own cold build at -j {OWN_BUILD_JOBS}: ratio", ["ratio", "value", "target", ""],
                    ratio_rows(pairs)))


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
    return table("Cold builds, breakdown: one-fn crate, s per unit (median; units overlap in time)",
                 ["build", "unit", "median"], rows)


# The core's compile is measured as the build script runs it on one job
# (one unit) and on two.
CORE_COMPILE_JOBS = (1, 2)
LEVELS = ("", "-O2", "-Os", "-O0")


def core_compile_rounds(args, checkouts):
    """The C++ core compiled by each checkout's own build script, per
    compiler, level and jobs, interleaved; with --per-file, each source of
    the quorvel checkout alone at each level (g++)."""
    compilers = [c for c in args.compilers.split(",") if shutil.which(c)]
    scratch = os.path.join(args.work, "core-compile")
    scripts = {}
    for name, path in checkouts.items():
        log(f"building the build script of {name}")
        scripts[name] = measure.build_script(path, os.path.join(scratch, name))
    items = [(name, path, c, level, jobs) for c in compilers for level in LEVELS for jobs in CORE_COMPILE_JOBS
             for name, path in checkouts.items()]
    def run(item):
        name, path, compiler, level, jobs = item
        return measure.core_compile(scripts[name], path, compiler, level, jobs, os.path.join(scratch, name))
    results = interleaved(args.cold_runs, items, run, "core compile")
    data = {f"{name}/{compiler}/{level or 'as built'}/j{jobs}": [r[:2] for r in runs]
            for (name, _, compiler, level, jobs), runs in zip(items, results)}
    per_file = {}
    if args.per_file and "g++" in compilers:
        sources = measure.core_sources(checkouts["quorvel"])
        commands = {(name, c, level, jobs): runs[0][2]
                    for (name, _, c, level, jobs), runs in zip(items, results)}
        for level in LEVELS:
            command = commands.get(("quorvel", "g++", level, 1))
            if not command:
                continue
            log(f"core compile per file, {level or 'as built'}")
            runs = [measure.file_compiles(command, sources, os.path.join(scratch, "per-file"))
                    for _ in range(args.cold_runs)]
            per_file[level or "as built"] = {os.path.relpath(src, checkouts["quorvel"]): [r[src] for r in runs]
                                             for src in sources}
    return data, per_file


def core_compile_report(data, per_file):
    """Target: the core's compile CPU, summed over the build script's units,
    at most 1/4 of the baseline's, in the same rounds."""
    values = []
    for key, runs in data.items():
        cpu = [c for c, _ in runs]
        values.append([key, f"{median(cpu):.2f}", f"{min(cpu):.2f}-{max(cpu):.2f}", str(runs[0][1])])
    pairs = []
    for key in data:
        name, compiler, level, jobs = key.split("/")
        base = data.get(f"base/{compiler}/{level}/{jobs}")
        if name != "quorvel" or not base:
            continue
        limit = 1 / 4 if level == "as built" else None
        pairs.append((f"{compiler} {level} {jobs}: quorvel / base", [c for c, _ in data[key]],
                      [c for c, _ in base], limit, "<= 1/4" if limit else None))
    text = (table("The core's compile as the build script runs it (CPU s summed over units, code bytes)",
                  ["checkout/compiler/level/jobs", "median", "min-max", "code bytes"], values)
            + table("The core's compile: ratios (median of per-round ratios)", ["ratio", "value", "target", ""],
                    ratio_rows(pairs)))
    if per_file:
        levels = list(per_file)
        rows = [[source] + [f"{median(per_file[level][source]):.2f}" for level in levels]
                for source in per_file[levels[0]]]
        rows.append(["sum"] + [f"{sum(median(v) for v in per_file[level].values()):.2f}" for level in levels])
        text += table("Each core source compiled alone with the build script's flags (g++), CPU s",
                      ["source"] + levels, rows)
    return text


def levels_report(expansion, core, count):
    """The optimisation level: the core's compile CPU (g++, one unit)
    against the time inside the macro call at each level."""
    rows = []
    for level, variant in [("as built", "quorvel")] + [(lv, level_variant(lv)) for lv in LEVELS if lv]:
        cpu = core.get(f"quorvel/g++/{level}/j1")
        runs = expansion.get(variant)
        macro = [r["macro_ns"] / 1e3 / count for r in runs if r["macro_ns"] is not None] if runs else []
        if not cpu and not macro:
            continue
        rows.append([level, f"{median([c for c, _ in cpu]):.2f}" if cpu else "-",
                     f"{median(macro):.1f}" if macro else "-"])
    return table("Optimisation level: the core's compile (g++, one unit, CPU s) and inside the macro (us per fn)",
                 ["level", "compile CPU", "inside the call"], rows)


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

def prepare_all(args, variants, prepare):
    for v in variants:
        log(f"preparing {os.path.relpath(v.root, args.work)}")
        prepare(v)


def prepare_expansion(args, v):
    if v.macro and not v.macro.typechecks:
        measure.prepare_unchecked(v.root, args.jobs)
    else:
        measure.prepare(v.root, args.jobs)


def main():
    args = parse_args()
    check_registry(args)
    os.makedirs(args.work, exist_ok=True)
    setup.write_cargo_config(args.work, args.registry)
    baselines = setup.write_baselines(args.work)
    quorvels = quorvel_checkouts(args)
    caches = {} if args.no_caches or 3 not in args.only else cache_envs(args.work)
    results, report = {"args": vars(args) | {"only": sorted(args.only)}}, []
    try:
        measure_parts(args, baselines, quorvels, caches, results, report)
    finally:
        stop_sccache(caches)
    with open(os.path.join(args.work, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    text = "\n".join(report)
    with open(os.path.join(args.work, "report.md"), "w") as f:
        f.write(text + "\n")
    print(text)


def measure_parts(args, baselines, quorvels, caches, results, report):
    expansion = expansion_variants(quorvels, baselines, args.levels if 1 in args.only else [])
    count, tokens = write_expansion_crates(args, expansion)
    report.append(header(args, count, tokens))
    if args.only & {1, 2}:
        prepare_all(args, expansion, lambda v: prepare_expansion(args, v))
        data = expansion_rounds(args, expansion)
        results["expansion"] = data
        if 1 in args.only:
            report.append(macro_report(data, count))
        if 2 in args.only:
            report.append(expand_report(data, count))

    if 3 in args.only:
        cold = cold_variants(quorvels, baselines, caches)
        write_cold_crates(args, cold)
        prepare_all(args, [v for _, v in cold], lambda v: measure.prepare_cold(v.root, args.jobs, v.env))
        jobs = sorted({2, os.cpu_count() or 2})
        data = cold_rounds(args, cold, jobs)
        results["cold"] = data
        report.append(cold_report(data, jobs))

    if 4 in args.only:
        paths = {"quorvel": args.quorvel}
        if args.baseline_quorvel:
            paths["base"] = args.baseline_quorvel
        data, per_file = core_compile_rounds(args, paths)
        results["core_compile"] = data
        results["core_compile_per_file"] = per_file
        report.append(core_compile_report(data, per_file))
        if 1 in args.only:
            report.append(levels_report(results["expansion"], data, count))


if __name__ == "__main__":
    try:
        main()
    except measure.BuildError as error:
        sys.exit(str(error))
