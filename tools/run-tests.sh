#!/usr/bin/env bash
# Runs every test: the C++ build and its tests, again under the address and
# undefined-behaviour sanitizers, the thread test under ThreadSanitizer, each
# libFuzzer target for a minute (with clang), the Rust tests (unit,
# integration with ui, doc tests), the package, Rust-version and clippy
# checks, the real-code check, and, when QUORVEL_CORPUS names a corpus
# folder, the conformance check of quorvel-expand against it.
#
# A failed build stops at once; a failed test suite is reported and the
# remaining suites still run, so one run shows every failure.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

section() {
  printf '\n==== %s ====\n' "$1"
}

failed=()
suite() {
  local name="$1"
  shift
  if ! "$@"; then
    failed+=("$name")
    printf '\n**** %s FAILED ****\n' "$name"
  fi
}

jobs="${QUORVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}"  # QUORVEL_JOBS: build and test jobs

section "C++: configure and build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

section "C++: ctest"
suite ctest ctest --test-dir build --output-on-failure -j"$jobs"

section "C++: ctest under address and undefined-behaviour sanitizers"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
suite "ctest (sanitizers)" ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

section "C++: thread test under ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TSAN=ON
cmake --build build-tsan --target quorvel_tests -j"$jobs"
suite "threads (tsan)" env TSAN_OPTIONS=halt_on_error=1 \
  build-tsan/quorvel_tests --gtest_filter='Threads.*'

# Each target first replays the kept inputs of its folders (regressions,
# seeds), then fuzzes for a bounded minute from them and the golden files.
fuzz_briefly() {
  local target="$1"
  shift
  local corpus="build-fuzz/corpus-$target" kept=()
  mapfile -t kept < <(find "$@" -type f 2>/dev/null | sort)
  mkdir -p "$corpus"
  cp tests/golden/expand/*.rs "${kept[@]}" "$corpus"/
  if ((${#kept[@]})); then
    "build-fuzz/$target" "${kept[@]}" || return 1
  fi
  "build-fuzz/$target" -max_total_time=60 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/$target-" "$corpus"
}

section "Fuzz: each libFuzzer target for 60 s"
if command -v clang++ >/dev/null; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++
  cmake --build build-fuzz --target quorvel_fuzz quorvel_token_fuzz -j"$jobs"
  suite "fuzz (source)" fuzz_briefly quorvel_fuzz tests/fuzz/regressions/expand
  suite "fuzz (tokens)" fuzz_briefly quorvel_token_fuzz tests/fuzz/regressions/token \
    tests/fuzz/seeds/token
else
  echo "clang++ not found: fuzz targets not run"
  failed+=("fuzz (no clang++)")
fi

# Rust tests: on stable, then on nightly when `cargo +nightly` runs (the
# proc-macro bridge changes there first), in a target dir of its own.
section "Rust (stable): cargo test (unit, expand, ui, doc tests)"
suite "cargo test" cargo test
if cargo +nightly --version >/dev/null 2>&1; then
  section "Rust (nightly): cargo +nightly test"
  suite "cargo +nightly test" \
    cargo +nightly test --target-dir "${CARGO_TARGET_DIR:-target}/nightly"
else
  section "Rust (nightly): skipped, \`cargo +nightly\` does not run"
fi
# End of the Rust tests.

# The crate as the registry gets it, then the std items it uses against
# its rust-version (clippy's incompatible_msrv), then clippy's default lints
# on every target.
section "Package: cargo package, a consumer and cargo test in the unpacked crate"
suite "package check" tools/package-check.sh
if cargo clippy --version >/dev/null 2>&1; then
  section "Rust version: clippy incompatible_msrv against rust-version"
  suite "rust-version (clippy)" tools/msrv-check.sh
  section "Clippy: every target at the default lints, warnings as errors"
  suite clippy cargo clippy --all-targets -- -D warnings
else
  section "Rust version and clippy: skipped, \`cargo clippy\` does not run"
fi
# End of the package checks.

# Real code: #[quorvel] on every async fn of a packaged crate (Debian's
# librust-async-lock-dev), whose own tests must pass as before.
section "Real code: a packaged crate's async fns rewritten, its tests run"
suite "real code (finder)" python3 -m unittest discover -s tools/real-code
if compgen -G "/usr/share/cargo/registry/async-lock-*" >/dev/null; then
  suite "real code" python3 tools/real-code/real-code.py --quick --jobs "$jobs"
else
  echo "librust-async-lock-dev not installed: real-code check not run"
  failed+=("real code (no librust-async-lock-dev)")
fi

if [[ -n "${QUORVEL_CORPUS:-}" ]]; then
  section "Corpus: quorvel-expand against $QUORVEL_CORPUS"
  suite corpus python3 "$QUORVEL_CORPUS/check" build/quorvel-expand "$QUORVEL_CORPUS" --sample 0
fi

if ((${#failed[@]})); then
  section "FAILED: ${failed[*]}"
  exit 1
fi
section "all test suites passed"
