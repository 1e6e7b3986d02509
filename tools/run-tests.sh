#!/usr/bin/env bash
# Runs every test: the C++ build and its tests, again under the address and
# undefined-behaviour sanitizers, the Rust tests (unit, integration with ui,
# doc tests), and, when QUORVEL_CORPUS names a corpus folder, the
# conformance check of quorvel-expand against it.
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

jobs="$(nproc 2>/dev/null || echo 2)"

section "C++: configure and build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

section "C++: ctest"
suite ctest ctest --test-dir build --output-on-failure -j"$jobs"

section "C++: ctest under address and undefined-behaviour sanitizers"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
suite "ctest (sanitizers)" ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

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

if [[ -n "${QUORVEL_CORPUS:-}" ]]; then
  section "Corpus: quorvel-expand against $QUORVEL_CORPUS"
  suite corpus python3 "$QUORVEL_CORPUS/check" build/quorvel-expand "$QUORVEL_CORPUS" --sample 0
fi

if ((${#failed[@]})); then
  section "FAILED: ${failed[*]}"
  exit 1
fi
section "all test suites passed"
