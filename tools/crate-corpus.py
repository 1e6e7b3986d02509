#!/usr/bin/env python3
"""Builds a conformance corpus from Rust crate sources, in the layout the
corpus checker reads (snippets-NN.rs files and index.tsv).

Each source file becomes one snippet: its whole text as the body of
`#[quorvel] async fn __file_N() { ... }`. Every item may stand in a block, so
a file the compiler parses is a body the expander must accept and keep
token for token.

Usage: crate-corpus.py OUT_DIR [SOURCE_DIR ...]
  SOURCE_DIR defaults to /usr/share/cargo/registry (Debian's librust-*-dev).
"""
import os
import sys

MAX_FILE = 400_000      # bytes; huge generated tables add little
PER_BIG_FILE = 3_000_000


def sources(roots):
    for root in roots:
        for crate in sorted(os.listdir(root)):
            base = os.path.join(root, crate)
            for dirpath, dirnames, filenames in os.walk(base):
                dirnames.sort()
                for name in sorted(filenames):
                    if name.endswith(".rs"):
                        yield crate, os.path.join(dirpath, name), os.path.relpath(
                            os.path.join(dirpath, name), base)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    roots = sys.argv[2:] or ["/usr/share/cargo/registry"]
    os.makedirs(out, exist_ok=True)
    index = ["id\tcrate\tfile\tline\tasync_inserted\tbig_line\tbig_file\tn_lines\tkind\tname"]
    big_no, big_lines, big_size, big = 1, [], 0, None

    def flush():
        nonlocal big_lines, big_size
        if big_lines:
            with open(os.path.join(out, "snippets-%02d.rs" % big_no), "w", encoding="utf-8") as f:
                f.write("\n".join(big_lines) + "\n")
        big_lines, big_size = [], 0

    n = 0
    for crate, path, rel in sources(roots):
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read().removeprefix("\ufeff")
        except (UnicodeDecodeError, OSError):
            continue
        if len(text) > MAX_FILE or "\r" in text:
            continue
        if text.startswith("#!") and not text.startswith("#!["):
            continue  # shebang
        n += 1
        name = "__file_%d" % n
        body = text.rstrip("\n").split("\n")
        big_lines += ["", "// SNIPPET C%06d %s %s:1" % (n, crate, rel)]
        start = len(big_lines) + 1
        big_lines += ["#[quorvel]", "async fn %s() {" % name] + body + ["}"]
        index.append("C%06d\t%s\t%s\t1\t0\t%d\tsnippets-%02d.rs\t%d\tfn\t%s" % (
            n, crate, rel, start, big_no, len(body) + 3, name))
        big_size += len(text)
        if big_size > PER_BIG_FILE:
            flush()
            big_no += 1
    flush()
    with open(os.path.join(out, "index.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(index) + "\n")
    print("%d files in %d big files" % (n, big_no))
    return 0


if __name__ == "__main__":
    sys.exit(main())
