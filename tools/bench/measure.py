"""One measurement each: the macro calls' time from a self-profile, the
expand_crate pass from -Z time-passes, and the wall time of a cold build."""

import glob
import os
import re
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
    """Wall seconds of `cargo build` from an empty target directory."""
    target = os.path.join(scratch, "cold-target")
    shutil.rmtree(target, ignore_errors=True)
    env = cargo_env(profiling=False, target_dir=target)
    start = time.perf_counter()
    cargo(root, ["build"], env=env, jobs=jobs)
    elapsed = time.perf_counter() - start
    shutil.rmtree(target, ignore_errors=True)
    return elapsed
