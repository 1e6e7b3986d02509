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
    # A wrapper of the user's (a compiler cache) would make a cold build
    # warm; the variants that measure a cache set their own.
    for name in ("RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS", "CARGO_TARGET_DIR", "CARGO_BUILD_TARGET_DIR",
                 "RUSTC_WRAPPER", "RUSTC_WORKSPACE_WRAPPER", "CARGO_BUILD_RUSTC_WRAPPER"):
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


def prepare_unchecked(root, jobs):
    """Builds the dependencies and expands the crate, for a macro whose
    output is not meant to type-check."""
    cargo(root, ["rustc", "--lib", "--profile", "check", "--", "-Zunpretty=expanded"], jobs=jobs)


def prepare_cold(root, jobs, extra_env=None):
    """Builds the crate once in its own target directory: writes its lock
    file, shows that it builds, and fills any compiler cache `extra_env`
    selects."""
    cargo(root, ["build"], env=cargo_env(profiling=False) | (extra_env or {}), jobs=jobs)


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


def cold_build(root, jobs, scratch, extra_env=None):
    """Wall seconds of `cargo build` from an empty target directory, and the
    seconds of each unit cargo ran ("CRATE TARGET": build script compile,
    build script run, library), from its `--timings` report. `extra_env`
    (a compiler cache, say) is added to the environment."""
    target = os.path.join(scratch, "cold-target")
    shutil.rmtree(target, ignore_errors=True)
    env = cargo_env(profiling=False, target_dir=target) | (extra_env or {})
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


def build_script(checkout, scratch):
    """The checkout's build script, compiled by cargo (building the crate
    once, in a target directory of its own): the program that compiles the
    core, run again by `core_compile`."""
    target = os.path.join(scratch, "target")
    os.makedirs(scratch, exist_ok=True)
    cargo(scratch, ["build", "--manifest-path", os.path.join(checkout, "Cargo.toml"), "--lib"],
          env=cargo_env(profiling=False, target_dir=target))
    found = glob.glob(os.path.join(target, "debug", "build", "quorvel-*", "build-script-build"))
    if not found:
        raise BuildError(f"no build script of {checkout} under {target}")
    return max(found, key=os.path.getmtime)


# Settings of a user's environment that would change the compile measured.
TOOL_SETTINGS = re.compile(r"^(HOST_)?(CXX|CXXFLAGS|AR|CXXSTDLIB)(_.*)?$|^RUSTC_WRAPPER$")


def core_compile(script, checkout, compiler, level, jobs, scratch):
    """CPU seconds (user + system of the build script and the compiles it
    runs) and code bytes of the core as the build script compiles it on
    `jobs` jobs, from an empty output directory, with `compiler` as CXX and
    `level` (such as -O1) as CXXFLAGS, appended after its own flags. Also
    the command of the first unit, for `file_compiles`."""
    out = os.path.join(scratch, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    env = {name: value for name, value in os.environ.items() if not TOOL_SETTINGS.match(name)}
    env |= {"OUT_DIR": out, "CARGO_MANIFEST_DIR": checkout, "HOST": host_triple(), "NUM_JOBS": str(jobs),
            "CARGO_CFG_TARGET_OS": "linux", "CARGO_CFG_TARGET_ENV": "gnu", "CXX": compiler}
    if level:
        env["CXXFLAGS"] = level
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = subprocess.run([script], cwd=checkout, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        raise BuildError(f"{script} ({compiler} {level}) failed:\n{result.stderr[-4000:]}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    objects = sorted(glob.glob(os.path.join(out, "obj", "unit*.o")))
    sizes = [text_size(obj) for obj in objects]
    return cpu, (sum(sizes) if None not in sizes else None), unit_command(os.path.join(out, "obj", "unit0.stamp"))


STAMP_COMMAND = re.compile(r'^(".*?") (\[.*?\]) (\[.*\])$')


def unit_command(stamp_path):
    """[program, *arguments] of a unit, from the stamp the build script
    keeps beside its object (the compiler, its leading words, its arguments
    as Rust prints them); None when it cannot be read."""
    try:
        with open(stamp_path) as f:
            match = STAMP_COMMAND.match(f.readline().rstrip("\n"))
        return [json.loads(match.group(1)), *json.loads(match.group(2)), *json.loads(match.group(3))]
    except (OSError, ValueError, AttributeError):
        return None


def file_compiles(command, sources, scratch):
    """{source: CPU seconds} of compiling each source alone with a unit's
    command (its unit and object replaced)."""
    os.makedirs(scratch, exist_ok=True)
    source_at = next(i for i, word in enumerate(command) if word.endswith(".cpp"))
    object_at = next(i for i, word in enumerate(command) if word.endswith(".o"))
    cpu = {}
    for source in sources:
        words = list(command)
        words[source_at] = source
        words[object_at] = os.path.join(scratch, "file.o")
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        result = subprocess.run(words, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if result.returncode != 0:
            raise BuildError(f"{' '.join(words)} failed:\n{result.stderr[-4000:]}")
        cpu[source] = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu


def host_triple():
    out = subprocess.run(["rustc", "-vV"], stdout=subprocess.PIPE, text=True, check=True).stdout
    return next(line.split(": ", 1)[1] for line in out.splitlines() if line.startswith("host: "))


def core_sources(checkout):
    sources = []
    for folder, _, files in os.walk(os.path.join(checkout, "src")):
        sources += [os.path.join(folder, name) for name in files if name.endswith(".cpp")]
    return sorted(sources)


def text_size(obj):
    """Bytes of code in an object, from `size`; None without it."""
    try:
        out = subprocess.run(["size", obj], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True, check=True).stdout
        return int(out.splitlines()[1].split()[0])
    except (OSError, subprocess.CalledProcessError, IndexError, ValueError):
        return None
