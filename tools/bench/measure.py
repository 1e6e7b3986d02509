"""One measurement each: the macro calls' time from a self-profile, the
expand_crate pass from -Z time-passes, and the wall time of a cold build."""

import glob
import json
import os
import re
import resource
import shutil
import subprocess
import tempfile
import time

import profdata

PROC_MACRO_ACTIVITY = "expand_proc_macro"
TIME_PASSES_LINE = re.compile(r"time:\s*([\d.]+);.*\sexpand_crate\s*$", re.M)


class BuildError(Exception):
    pass


def cargo_env(profiling=True, target_dir=None):
    """The environment of every cargo call: the user's, without flags that
    would make one variant's build differ from another's."""
    env = dict(os.environ)
    for name in ("RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS", "CARGO_TARGET_DIR", "CARGO_BUILD_TARGET_DIR"):
        env.pop(name, None)
    if profiling:
        # -Z flags on stable, and no incremental session to load or save:
        # set on every call of those crates so their fingerprints never change.
        env["RUSTC_BOOTSTRAP"] = "1"
        env["CARGO_INCREMENTAL"] = "0"
    if target_dir:
        env["CARGO_TARGET_DIR"] = target_dir
    return env


def cargo(root, args, env=None, jobs=4):
    """Runs cargo; returns its standard error, where rustc's reports go."""
    result = subprocess.run(
        ["cargo", args[0], "-j", str(jobs), *args[1:]], cwd=root, env=env or cargo_env(),
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise BuildError(f"cargo {' '.join(args)} in {root} failed:\n{result.stderr[-4000:]}")
    return result.stderr


def check_lib(root, rustc_args, jobs=4):
    """Type-checks the variant's crate, its dependencies built first; the
    extra rustc arguments reach that crate alone."""
    return cargo(root, ["rustc", "--lib", "--profile", "check", "--", *rustc_args], jobs=jobs)


def expand_lib(root, rustc_args):
    """Compiles the crate only as far as macro expansion, printing the
    expanded source (thrown away) instead of type-checking it: the passes
    measured here are the same, and the rest of a check costs ten times
    more."""
    return check_lib(root, ["-Zunpretty=expanded", *rustc_args])


def prepare(root, jobs):
    """Builds the dependencies (the macro crate) and checks that the crate
    compiles in full."""
    check_lib(root, [], jobs=jobs)


def prepare_cold(root, jobs):
    """Builds the crate once in its own target directory: writes its lock
    file and shows that it builds."""
    cargo(root, ["build"], env=cargo_env(profiling=False), jobs=jobs)


def macro_time(root):
    """ns spent inside proc-macro calls, and how many calls."""
    os.makedirs(os.path.join(root, "target"), exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="selfprofile-", dir=os.path.join(root, "target")) as out:
        expand_lib(root, [f"-Zself-profile={out}", "-Zself-profile-events=default"])
        (path,) = glob.glob(os.path.join(out, "*.mm_profdata"))
        return profdata.activity_total(path, PROC_MACRO_ACTIVITY)


def expand_crate_time(root):
    """Seconds of rustc's expand_crate pass."""
    stderr = expand_lib(root, ["-Ztime-passes"])
    match = TIME_PASSES_LINE.search(stderr)
    if not match:
        raise BuildError(f"no expand_crate line in -Z time-passes output of {root}")
    return float(match.group(1))


def cold_build(root, jobs, scratch):
    """Wall seconds of `cargo build` from an empty target directory, and the
    seconds of each unit cargo ran ("CRATE TARGET": build script compile,
    build script run, library), from its `--timings` report."""
    target = os.path.join(scratch, "cold-target")
    shutil.rmtree(target, ignore_errors=True)
    env = cargo_env(profiling=False, target_dir=target)
    start = time.perf_counter()
    cargo(root, ["build", "--timings"], env=env, jobs=jobs)
    elapsed = time.perf_counter() - start
    units = timing_units(os.path.join(target, "cargo-timings", "cargo-timing.html"))
    shutil.rmtree(target, ignore_errors=True)
    return elapsed, units


UNIT_DATA = re.compile(r"const UNIT_DATA = (\[.*?\]);", re.S)


def timing_units(path):
    """{"CRATE TARGET": seconds} from a cargo timing report; empty when the
    report is missing or in a form this does not know."""
    try:
        with open(path) as f:
            match = UNIT_DATA.search(f.read())
        units = json.loads(match.group(1)) if match else []
    except (OSError, ValueError):
        return {}
    return {f"{u['name']}{u['target']}": u["duration"] for u in units}


# The build script's own flags for g++ and clang++ (buildscript/commands.rs).
CORE_FLAGS = ["-std=c++20", "-O2", "-g0", "-fPIC", "-fvisibility=hidden", "-pipe",
              "-Wall", "-Wextra", "-Wpedantic", "-Wshadow", "-Wconversion", "-Wno-sign-conversion"]


def core_sources(checkout):
    sources = []
    for folder, _, files in os.walk(os.path.join(checkout, "src")):
        sources += [os.path.join(folder, name) for name in files if name.endswith(".cpp")]
    return sorted(sources)


def core_compile(checkout, compiler, level, scratch):
    """CPU seconds (user + system) and code bytes of compiling a checkout's
    C++ core as one unit, as the build script does on one job, with its
    flags and `level` (such as -O1) appended the way CXXFLAGS is."""
    os.makedirs(scratch, exist_ok=True)
    unit = os.path.join(scratch, "unit.cpp")
    with open(unit, "w") as f:
        f.writelines(f'#include "{source}"\n' for source in core_sources(checkout))
    obj = os.path.join(scratch, "unit.o")
    command = [compiler, *CORE_FLAGS, *([level] if level else []), f"-I{os.path.join(checkout, 'src')}",
               "-c", unit, "-o", obj]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        raise BuildError(f"{' '.join(command)} failed:\n{result.stderr[-4000:]}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, text_size(obj)


def text_size(obj):
    """Bytes of code in an object, from `size`; None without it."""
    try:
        out = subprocess.run(["size", obj], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True, check=True).stdout
        return int(out.splitlines()[1].split()[0])
    except (OSError, subprocess.CalledProcessError, IndexError, ValueError):
        return None
