#!/usr/bin/env python3
"""Puts #[quorvel] on every `async fn` of real crates and runs their tests.

For each crate, taken from Debian's packaged sources (librust-*-dev) and
built offline through a cargo directory source over them:
  1. a pristine copy is built and its tests run (before);
  2. a second copy gets `#[::quorvel::quorvel]` on every `async fn` with a
     body in src/ and tests/, and quorvel as a path dependency;
  3. it is built (`cargo build` and `cargo test --no-run`, JSON messages)
     until it builds: a function whose body's future is not `Send` turns
     `?Send`, one a caller needs `Sync` of gets `Sync`, one a caller needs
     an auto trait of that its boxed future cannot have, or with any other
     error, is left a plain `async fn`, with the reason;
  4. its tests run (after).
Each left-out function is matched to an item of the README's "Limits and
lints"; one that no item explains, a crate that does not build, or a test
result that differs from before, fails the run (exit status 1).

Usage: real-code.py [options] [CRATE ...]
  CRATE is a crate name (its newest version in the registry) or a
  name-version directory of it; default: the crates in DEFAULT_CRATES.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rust_source  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
DEFAULT_CRATES = ["async-lock", "blocking", "async-fs", "async-net", "async-executor"]
QUICK_CRATES = ["async-lock"]

# The README's "Limits and lints" items a left-out function may be put down
# to (limit_of tells which): a key and words of the README that name it
# (None: any of LIFETIME_DOCS).
LIMITS = [
    ("auto traits fixed", "auto traits are fixed"),
    ("self by value in a generic impl: 'static (E0310)", "takes `self` by value"),
    ("impl Trait parameter not bounded (E0310, E0309)", "An `impl Trait` parameter"),
    ("lifetime the macro cannot see", None),
    ("body value not coerced (E0271)", "no longer coerced"),
    ("`-> !` is unstable as Output (E0658)", "-> !"),
    ("elided lifetime in the result warns", "mismatched_lifetime_syntaxes"),
]
LIFETIME_DOCS = ["Lifetimes the macro cannot see", "A lifetime only inside a path"]


def log(*args):
    print(*args, flush=True)


def newest(registry, name):
    if os.path.isdir(os.path.join(registry, name)):
        return name
    found = []
    for entry in (os.listdir(registry) if os.path.isdir(registry) else []):
        m = re.fullmatch(re.escape(name) + r"-(\d+)\.(\d+)\.(\d+)(.*)", entry)
        if m:
            found.append((tuple(int(x) for x in m.groups()[:3]), entry))
    return max(found)[1] if found else None


def run(cmd, cwd, env, timeout, log_path=None, merge=False):
    started = time.monotonic()
    try:
        p = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT if merge else subprocess.PIPE, text=True, timeout=timeout)
        out, err, code = p.stdout, p.stderr or "", p.returncode
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or "")
        err = (e.stderr.decode() if isinstance(e.stderr, bytes) else (e.stderr or "")) + "\ntimed out\n"
        code = -1
    if log_path:
        with open(log_path, "a") as f:
            f.write(f"$ {' '.join(cmd)}  (in {cwd}, {time.monotonic() - started:.1f} s, exit {code})\n")
            f.write(out)
            f.write(err)
    return code, out, err


# Test results ------------------------------------------------------------

RESULT = re.compile(r"test result: (\w+)\. (\d+) passed; (\d+) failed; (\d+) ignored")
SUITE_OR_TEST = re.compile(r"^\s*(?:Running|Doc-tests) (.+)$|^test (.+?) \.\.\. (ok|FAILED|ignored)", re.M)


def test_results(text):
    """Counts and per-test outcomes of `cargo test` output (its standard
    output and error merged, so each test follows the line of its suite)."""
    passed = failed = ignored = 0
    for m in RESULT.finditer(text):
        passed += int(m.group(2))
        failed += int(m.group(3))
        ignored += int(m.group(4))
    outcomes = {}
    suite = ""
    for m in SUITE_OR_TEST.finditer(text):
        if m.group(1):
            # "unittests src/lib.rs (target/debug/deps/name-hash)" -> "unittests src/lib.rs"
            suite = m.group(1).split(" (")[0].strip()
        else:
            outcomes[f"{suite}: {m.group(2)}"] = m.group(3)
    return {"passed": passed, "failed": failed, "ignored": ignored, "outcomes": outcomes}


# The rewrite -------------------------------------------------------------

def attribute(args):
    return "#[::quorvel::quorvel" + (f"({', '.join(args)})" if args else "") + "] "


class Crate:
    def __init__(self, name, source, work, features):
        self.name = name
        self.source = source
        self.work = work
        self.features = features
        self.functions = []  # rust_source.Function, with .args and .reason
        self.files = {}  # rel path -> original text
        self.inserts = {}  # rel path -> [(offset, attribute)] as last written


def crate_features(manifest_path):
    """Default features, with those they name, of a manifest."""
    try:
        import tomllib
    except ImportError:  # Python < 3.11: features only matter for cfg
        return {"default", "std"}
    with open(manifest_path, "rb") as f:
        manifest = tomllib.load(f)
    table = manifest.get("features", {})
    on = set()
    todo = ["default"]
    while todo:
        feature = todo.pop()
        if feature in on:
            continue
        on.add(feature)
        for item in table.get(feature, []):
            if "/" not in item and not item.startswith("dep:"):
                todo.append(item)
    return on


def collect(crate):
    off = rust_source.module_cfgs(os.path.join(crate.work, "src"), crate.features)
    for top in ("src", "tests"):
        base = os.path.join(crate.work, top)
        for root, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(".rs"):
                    continue
                path = os.path.join(root, name)
                rel = os.path.relpath(path, crate.work)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                crate.files[rel] = text
                for fn in rust_source.find_functions(text, rel, crate.features, path not in off):
                    fn.args = []
                    fn.reason = None
                    fn.detail = None
                    fn.history = []
                    crate.functions.append(fn)


def write_sources(crate):
    """Writes every file with the attributes of the functions still in."""
    for rel, text in crate.files.items():
        inserts = sorted((fn.insert_at, attribute(fn.args)) for fn in crate.functions
                         if fn.file == rel and fn.status == "candidate" and fn.reason is None)
        crate.inserts[rel] = inserts
        out = []
        last = 0
        for at, attr in inserts:
            out.append(text[last:at])
            out.append(attr)
            last = at
        out.append(text[last:])
        with open(os.path.join(crate.work, rel), "w", encoding="utf-8") as f:
            f.write("".join(out))


def rewritten_to_original(crate, rel, byte_pos):
    """Maps a byte offset of a file as last written to a char offset of the
    original."""
    text = crate.files.get(rel)
    if text is None:
        return None
    inserts = crate.inserts.get(rel, [])
    # Walk the rewritten text as pieces of original and inserted text.
    pos_bytes = 0
    last = 0
    for at, attr in inserts + [(len(text), "")]:
        piece = text[last:at].encode("utf-8")
        if byte_pos < pos_bytes + len(piece):
            return last + len(piece[:byte_pos - pos_bytes].decode("utf-8", "ignore"))
        pos_bytes += len(piece)
        n = len(attr.encode("utf-8"))
        if byte_pos < pos_bytes + n:
            return at
        pos_bytes += n
        last = at
    return len(text)


# Diagnostics -------------------------------------------------------------

NOT_SEND = re.compile(r"cannot be sent between threads safely|is not `Send`|future cannot be sent|"
                      r"`Send` is not implemented|not implemented for .*Send|cannot be sent")
NOT_SYNC = re.compile(r"cannot be shared between threads safely|is not `Sync`|future cannot be shared|"
                      r"`Sync` is not implemented")


def spans_of(message):
    """(file, byte_start, byte_end, is_primary) of a message and its children,
    with the call sites of macro expansions."""
    out = []

    def add(span, primary):
        while span:
            out.append((span["file_name"], span["byte_start"], span["byte_end"], primary and span["is_primary"]))
            exp = span.get("expansion")
            span = exp["span"] if exp else None

    for span in message.get("spans", []):
        add(span, True)
    for child in message.get("children", []):
        for span in child.get("spans", []):
            add(span, False)
    return out


def all_text(message):
    parts = [message.get("message", "")]
    for child in message.get("children", []):
        parts.append(child.get("message", ""))
    return "\n".join(parts)


def function_at(crate, rel, pos):
    """The innermost function in whose item the original char offset lies."""
    best = None
    for fn in crate.functions:
        if fn.file == rel and fn.status == "candidate" and fn.item_start <= pos < fn.item_end:
            if best is None or fn.item_start >= best.item_start:
                best = fn
    return best


def called_functions(crate, rel, start, end):
    """Functions still rewritten whose name is called in original text[start:end]."""
    text = crate.files.get(rel, "")[start:end]
    out = []
    for fn in crate.functions:
        if fn.status != "candidate" or fn.reason is not None:
            continue
        if re.search(r"(?<![\w])" + re.escape(fn.name) + r"\s*(::<[^()]*>)?\s*\(", text):
            out.append(fn)
    return out


def self_by_value(params):
    """Whether a parameter list takes `self`, `mut self` or `self: Type`
    with no reference in the type (`self: Arc<Self>`)."""
    m = re.match(r"\(\s*(&\s*('\w+\s*)?)?(mut\s+)?self\b\s*(:\s*([^,)]*))?", params)
    if not m or m.group(1):
        return False
    return "&" not in (m.group(5) or "")


def limit_of(fn, message):
    """The README limit that explains an error in or caused by a rewritten
    function, or None."""
    code = (message.get("code") or {}).get("code") or ""
    text = all_text(message)
    rendered = message.get("rendered") or ""
    if NOT_SEND.search(text) or NOT_SYNC.search(text) or "Unpin" in text:
        return LIMITS[0][0]
    if code in ("E0310", "E0309"):
        if re.search(r"parameter type `impl ", text):
            return LIMITS[2][0]
        return LIMITS[1][0] if self_by_value(fn.params) else None
    if code == "E0271" or "to be a future that resolves to" in text:
        return LIMITS[4][0]
    if code == "E0658" and "`!`" in rendered:
        return LIMITS[5][0]
    if code == "mismatched_lifetime_syntaxes":
        return LIMITS[6][0]
    if "lifetime may not live long enough" in text or code in ("E0700", "E0621"):
        return LIMITS[3][0]
    return None


def documented(readme_text, limit):
    """Whether the README's limits name it (case and line breaks aside)."""
    flat = " ".join(readme_text.split()).lower()
    for key, words in LIMITS:
        if key == limit:
            return any(w.lower() in flat for w in ([words] if words else LIFETIME_DOCS))
    return False


def build(crate, env, jobs, log_path):
    """Builds the library and the test targets; returns the error messages."""
    errors = []
    for cmd in (["cargo", "build", "--message-format=json", "-j", str(jobs)],
                ["cargo", "test", "--no-run", "--message-format=json", "-j", str(jobs)]):
        code, out, err = run(cmd, crate.work, env, 1800, log_path)
        for line in out.splitlines():
            if not line.startswith("{"):
                continue
            try:
                record = json.loads(line)
            except ValueError:
                continue
            if record.get("reason") != "compiler-message":
                continue
            msg = record["message"]
            if msg.get("level") in ("error", "error: internal compiler error"):
                errors.append(msg)
        if code != 0 and not errors:
            errors.append({"message": "cargo failed: " + err.strip()[-2000:], "spans": [], "children": []})
        if errors:
            break
    return errors


def settle(crate, env, jobs, log_path, max_rounds):
    """Builds until the crate builds. Each round changes each function at
    most once: `?Send` or `Sync` where its own body asks, out where a caller
    needs an auto trait its boxed future cannot have, out for any other
    error. Taking a function out for its auto traits restarts the choice
    of arguments of the others, since their futures may await it."""
    rounds = 0
    while True:
        rounds += 1
        write_sources(crate)
        errors = build(crate, env, jobs, log_path)
        if not errors:
            return rounds, None
        if rounds > max_rounds:
            return rounds, "no fixed point after %d builds" % max_rounds
        touched = set()
        unmapped = []
        restart = False
        for msg in errors:
            if msg.get("message", "").startswith("aborting due to"):
                continue
            outcome = adjust(crate, msg, touched)
            with open(log_path, "a") as f:
                f.write(f"# round {rounds}: {outcome}: {msg.get('message', '')} (at {where(msg)})\n")
            if outcome == "unmapped":
                unmapped.append(msg)
            restart |= outcome == "restart"
        if restart:
            for fn in crate.functions:
                fn.args = []
        elif not touched:
            first = unmapped[0] if unmapped else errors[0]
            return rounds, "unmapped error: " + (first.get("rendered") or first.get("message", ""))[:3000]


CAST = "required for the cast from `Pin<Box<{async block@"


def adjust(crate, msg, touched):
    """Acts on one error: returns "changed", "restart", "seen" (a function it
    names was changed this round) or "unmapped"."""
    text = all_text(msg)
    send = bool(NOT_SEND.search(msg.get("message", ""))) or (bool(NOT_SEND.search(text)) and not NOT_SYNC.search(msg.get("message", "")))
    sync = not send and bool(NOT_SYNC.search(text))
    owner = None
    spans = []
    for file_name, start, end, primary in sorted(spans_of(msg), key=lambda span: not span[3]):
        rel = os.path.relpath(os.path.join(crate.work, file_name), crate.work)
        a = rewritten_to_original(crate, rel, start)
        if a is None:
            continue
        spans.append((rel, a, rewritten_to_original(crate, rel, end), primary))
        fn = function_at(crate, rel, a)
        if owner is None and primary and fn is not None and fn.reason is None:
            owner = fn
    if (send or sync) and not (owner is not None and CAST in text):
        # A caller needs `Send` or `Sync` of a rewritten function's future.
        callees = []
        for rel, a, b, primary in spans:
            for fn in called_functions(crate, rel, a, b):
                if fn is not owner and fn not in callees:
                    callees.append(fn)
        if any(fn.key() in touched for fn in callees):
            return "seen"
        if send:
            # The first one the spans name, nearest the caller: those it
            # awaits are seen again in a later round if still at fault.
            at_fault = [fn for fn in callees if "?Send" in fn.args]
            if at_fault:
                take_out(at_fault[0], LIMITS[0][0], msg, touched)
                return "restart"
        else:
            for fn in callees:
                touched.add(fn.key())
                if "Sync" in fn.args:
                    take_out(fn, LIMITS[0][0], msg, touched)
                    return "restart"
                fn.args.append("Sync")
                fn.history.append(f"Sync: {msg.get('message', '')} (at {where(msg)})")
            if callees:
                return "changed"
    if owner is None:
        return "unmapped"
    if owner.key() in touched:
        return "seen"
    touched.add(owner.key())
    if send and "?Send" not in owner.args:
        owner.args.insert(0, "?Send")
        owner.history.append(f"?Send: {msg.get('message', '')} (at {where(msg)})")
        return "changed"
    if (send or sync) and owner.args:
        # Its body cannot give the auto trait a caller asked for.
        take_out(owner, LIMITS[0][0], msg, touched)
        return "restart"
    take_out(owner, limit_of(owner, msg), msg, touched)
    return "changed"


def where(msg):
    for span in msg.get("spans", []):
        if span.get("is_primary"):
            return f"{span['file_name']}:{span['line_start']}"
    return "?"


def take_out(fn, limit, msg, touched):
    touched.add(fn.key())
    fn.reason = limit or "unexplained"
    code = (msg.get("code") or {}).get("code") or ""
    fn.detail = (code + " " if code else "") + msg.get("message", "") + f" (at {where(msg)})"
    fn.history.append(f"out: {fn.detail}")
    fn.args = []


# A crate -----------------------------------------------------------------

def prepare(source, dest, quorvel):
    if os.path.exists(dest):
        shutil.rmtree(dest)
    shutil.copytree(source, dest, symlinks=True)
    for junk in (".cargo-checksum.json", "Cargo.lock"):
        path = os.path.join(dest, junk)
        if os.path.exists(path):
            os.remove(path)
    manifest = os.path.join(dest, "Cargo.toml")
    with open(manifest) as f:
        text = f.read()
    text += "\n[workspace]\n"
    if quorvel:
        text += f'\n[dependencies.quorvel]\npath = "{quorvel}"\n'
    with open(manifest, "w") as f:
        f.write(text)


def run_tests(work, env, jobs, log_path, timeout):
    code, out, err = run(["cargo", "test", "--no-fail-fast", "-j", str(jobs)], work, env, timeout, log_path,
                         merge=True)
    result = test_results(out + err)
    result["exit"] = code
    return result


def check_crate(args, name, env, readme):
    entry = newest(args.registry, name)
    report = {"crate": name, "problems": []}
    if entry is None:
        report["problems"].append(f"{name}: not in {args.registry}")
        return report
    report["crate"] = entry
    source = os.path.join(args.registry, entry)
    log_path = os.path.join(args.work, entry + ".log")
    if os.path.exists(log_path):
        os.remove(log_path)
    log(f"== {entry}")

    before_dir = os.path.join(args.work, "before", entry)
    prepare(source, before_dir, None)
    before = run_tests(before_dir, env, args.jobs, log_path, args.test_timeout)
    log(f"   before: {before['passed']} passed, {before['failed']} failed, {before['ignored']} ignored")

    after_dir = os.path.join(args.work, "after", entry)
    prepare(source, after_dir, args.quorvel)
    crate = Crate(entry, source, after_dir, crate_features(os.path.join(after_dir, "Cargo.toml")))
    collect(crate)
    rounds, failure = settle(crate, env, args.jobs, log_path, args.max_rounds)
    report["builds"] = rounds
    if failure:
        report["problems"].append(f"{entry}: does not build: {failure}")
        after = None
    else:
        after = run_tests(after_dir, env, args.jobs, log_path, args.test_timeout)
        log(f"   after:  {after['passed']} passed, {after['failed']} failed, {after['ignored']} ignored")

    found = [fn for fn in crate.functions]
    candidates = [fn for fn in found if fn.status == "candidate"]
    kept = [fn for fn in candidates if fn.reason is None]
    report.update({
        "found": len(found),
        "not_candidates": count_by(fn.status for fn in found if fn.status != "candidate"),
        "candidates": len(candidates),
        "rewritten": len(kept),
        "arguments": count_by(", ".join(fn.args) or "(none)" for fn in kept),
        "left_out": count_by(fn.reason for fn in candidates if fn.reason is not None),
        "functions": [{"function": fn.key(), "status": fn.status, "arguments": fn.args,
                       "left_out": fn.reason, "error": fn.detail, "history": fn.history}
                      for fn in found],
        "before": {k: v for k, v in before.items() if k != "outcomes"},
        "after": {k: v for k, v in after.items() if k != "outcomes"} if after else None,
    })
    for fn in candidates:
        if fn.reason is None:
            continue
        if fn.reason == "unexplained":
            report["problems"].append(f"{entry}: {fn.key()} left out, unexplained: {fn.detail}")
        elif not documented(readme, fn.reason):
            report["problems"].append(f"{entry}: {fn.key()} left out for a limit the README does not document: "
                                      f"{fn.reason} ({fn.detail})")
    if before["exit"] != 0 and before["failed"] == 0:
        report["problems"].append(f"{entry}: the tests do not run before the rewrite (exit {before['exit']})")
    if after is not None:
        changed = sorted(t for t in set(before["outcomes"]) | set(after["outcomes"])
                         if before["outcomes"].get(t) != after["outcomes"].get(t))
        report["tests_changed"] = changed
        if changed or (after["passed"], after["failed"]) != (before["passed"], before["failed"]):
            report["problems"].append(f"{entry}: test results differ after the rewrite: "
                                      + (", ".join(changed[:10]) or "counts differ"))
    return report


def count_by(items):
    out = {}
    for item in items:
        out[item] = out.get(item, 0) + 1
    return dict(sorted(out.items(), key=lambda kv: (-kv[1], kv[0])))


def print_report(reports):
    log("\n==== functions rewritten out of candidates ====")
    log(f"{'crate':24} {'found':>5} {'cand.':>5} {'rewritten':>9}  tests before -> after (passed/failed)")
    total = [0, 0, 0]
    for r in reports:
        if "found" not in r:
            log(f"{r['crate']:24} (not run)")
            continue
        total[0] += r["found"]
        total[1] += r["candidates"]
        total[2] += r["rewritten"]
        b = r["before"]
        a = r["after"]
        after = f"{a['passed']}/{a['failed']}" if a else "not built"
        log(f"{r['crate']:24} {r['found']:5} {r['candidates']:5} {r['rewritten']:9}  "
            f"{b['passed']}/{b['failed']} -> {after}")
    log(f"{'total':24} {total[0]:5} {total[1]:5} {total[2]:9}")
    for r in reports:
        if "found" not in r:
            continue
        log(f"\n{r['crate']}: {r['builds']} builds")
        if r["not_candidates"]:
            log("  not candidates: " + ", ".join(f"{n} {k}" for k, n in r["not_candidates"].items()))
        log("  rewritten with: " + ", ".join(f"{n} {k}" for k, n in r["arguments"].items()))
        for reason, n in r["left_out"].items():
            log(f"  left out, {reason}: {n}")
            for fn in r["functions"]:
                if fn["left_out"] == reason:
                    log(f"    {fn['function']}: {fn['error']}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("crates", nargs="*")
    parser.add_argument("--quick", action="store_true", help="only " + ", ".join(QUICK_CRATES))
    parser.add_argument("--quorvel", default=CHECKOUT, help="the quorvel checkout to use (default: this one)")
    parser.add_argument("--registry", default="/usr/share/cargo/registry")
    parser.add_argument("--work", default=None, help="scratch folder (default: target/real-code of the checkout)")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("QUORVEL_JOBS", "4")))
    parser.add_argument("--json", help="write the report as JSON to this file")
    parser.add_argument("--max-rounds", type=int, default=60)
    parser.add_argument("--test-timeout", type=int, default=900)
    args = parser.parse_args()
    args.quorvel = os.path.abspath(args.quorvel)
    args.work = os.path.abspath(args.work or os.path.join(CHECKOUT, "target", "real-code"))
    crates = args.crates or (QUICK_CRATES if args.quick else DEFAULT_CRATES)
    os.makedirs(args.work, exist_ok=True)

    # Every crate resolves from the registry folder, offline.
    os.makedirs(os.path.join(args.work, ".cargo"), exist_ok=True)
    with open(os.path.join(args.work, ".cargo", "config.toml"), "w") as f:
        f.write("# Written by real-code.py: crates come from Debian's packaged sources.\n"
                "[source.crates-io]\nreplace-with = \"packaged\"\n\n"
                f"[source.packaged]\ndirectory = \"{args.registry}\"\n\n[net]\noffline = true\n")
    env = dict(os.environ)
    env["CARGO_TARGET_DIR"] = os.path.join(args.work, "target")
    env.pop("RUSTFLAGS", None)
    env["CARGO_TERM_COLOR"] = "never"

    with open(os.path.join(args.quorvel, "README.md")) as f:
        readme = f.read()
    start = readme.find("## Limits and lints")
    end = readme.find("\n## ", start + 1)
    readme = readme[start:end] if start >= 0 else ""

    reports = [check_crate(args, name, env, readme) for name in crates]
    print_report(reports)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(reports, f, indent=1)
    problems = [p for r in reports for p in r["problems"]]
    if problems:
        log("\n==== FAILED ====")
        for p in problems:
            log("  " + p)
        return 1
    log("\nevery left-out function is a documented limit; every test suite as before")
    return 0


if __name__ == "__main__":
    sys.exit(main())
