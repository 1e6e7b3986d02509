#!/usr/bin/env python3
"""Throughput and peak memory of quorvel-expand on large files.

Concatenates a real crate's sources into one file with work for the
expander: each source file becomes the body of a `#[quorvel] async fn`, so
every token of it goes through the core, and every `async fn` with a body
in it gets a `#[quorvel]` of its own. The file is repeated to 1x, 10x and
100x, and each size is expanded a few times; the report gives the median
MB/s of source and the peak resident memory, with memory per MB of source
so that growth shows.

Usage: expand-throughput.py [--build DIR] [--crate DIR] [--base-mb MB]
                            [--sizes 1,10,100] [--runs N] [--keep DIR]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# An `async fn` at the start of a line, after optional visibility and
# qualifiers; a body follows when the signature reaches `{` before `;`.
ASYNC_FN = re.compile(r"^([ \t]*)((?:pub(?:\([^)]*\))?\s+)?(?:const\s+)?async\s+(?:unsafe\s+)?fn\b)",
                      re.M)


def build_expander(build_dir):
    exe = os.path.join(build_dir, "quorvel-expand")
    if not os.path.exists(exe):
        subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build_dir, "--target", "quorvel-expand", "-j4"],
                       check=True, stdout=subprocess.DEVNULL)
    return exe


def annotate(text):
    """Puts `#[quorvel]` above each async fn whose signature has a body."""
    out, last, count = [], 0, 0
    for m in ASYNC_FN.finditer(text):
        brace, semi = text.find("{", m.end()), text.find(";", m.end())
        if brace < 0 or (0 <= semi < brace):
            continue
        out.append(text[last:m.start()])
        out.append(m.group(1) + "#[quorvel]\n")
        last = m.start()
        count += 1
    out.append(text[last:])
    return "".join(out), count


def crate_source(crate, base_bytes):
    """The crate's src/**/*.rs as annotated functions, up to about base_bytes."""
    parts, size, files, items = [], 0, 0, 0
    src = os.path.join(crate, "src")
    paths = []
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        paths += [os.path.join(dirpath, n) for n in sorted(filenames) if n.endswith(".rs")]
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read().removeprefix("\ufeff")
        if text.startswith("#!") and not text.startswith("#!["):
            continue  # shebang
        body, count = annotate(text.rstrip("\n"))
        files += 1
        items += count + 1
        parts.append("#[quorvel]\nasync fn __file_%d() {\n%s\n}\n" % (files, body))
        size += len(parts[-1].encode("utf-8"))
        if size >= base_bytes:
            break
    return "".join(parts), files, items


def run(exe, path, err_path):
    """Wall seconds, peak RSS in KiB, exit status and error lines of one run."""
    with open(os.devnull, "wb") as out, open(err_path, "wb") as err:
        start = time.perf_counter()
        proc = subprocess.Popen([exe, path], stdout=out, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    with open(err_path, encoding="utf-8", errors="replace") as f:
        errors = sum(1 for line in f if ": error: " in line)
    return wall, usage.ru_maxrss, os.waitstatus_to_exitcode(status), errors


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--crate", default="/usr/share/cargo/registry/tokio-1.24.2")
    ap.add_argument("--base-mb", type=float, default=1.0, help="size of the 1x file (MB)")
    ap.add_argument("--sizes", default="1,10,100")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--keep", help="write the generated files here instead of a temporary folder")
    args = ap.parse_args()

    exe = build_expander(args.build)
    base, files, items = crate_source(args.crate, int(args.base_mb * 1e6))
    print("%s: %d files, %d #[quorvel] items, %.2f MB a copy" %
          (os.path.basename(args.crate.rstrip("/")), files, items, len(base.encode()) / 1e6))
    print("%6s %10s %9s %10s %12s %12s %8s" %
          ("size", "MB", "MB/s", "seconds", "peak RSS MB", "RSS/source", "errors"))
    work = args.keep or tempfile.mkdtemp(prefix="quorvel-throughput-")
    os.makedirs(work, exist_ok=True)
    failed = False
    for factor in (int(s) for s in args.sizes.split(",")):
        path = os.path.join(work, "crate-%dx.rs" % factor)
        with open(path, "w", encoding="utf-8") as f:
            for _ in range(factor):
                f.write(base)
        mb = os.path.getsize(path) / 1e6
        results = [run(exe, path, path + ".err") for _ in range(args.runs)]
        wall = statistics.median(r[0] for r in results)
        rss = max(r[1] for r in results) / 1024
        status = {r[2] for r in results}
        errors = results[-1][3]
        print("%5dx %10.1f %9.1f %10.3f %12.1f %12.2f %8d" %
              (factor, mb, mb / wall, wall, rss, rss / mb, errors))
        if status - {0, 1}:
            print("  quorvel-expand exited with %s; see %s.err" % (sorted(status), path))
            failed = True
        if not args.keep:
            os.remove(path)
            os.remove(path + ".err")
    if not args.keep:
        os.rmdir(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
