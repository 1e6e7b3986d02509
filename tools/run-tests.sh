#!/usr/bin/env bash
# Runs every test: the C++ build and its tests, the Rust tests (unit,
# integration with ui, doc tests), and, when QUORVEL_CORPUS names a corpus
# folder, the conformance check of quorvel-expand against it.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

section() {
  printf '\n==== %s ====\n' "$1"
}

jobs="$(nproc 2>/dev/null || echo 2)"

section "C++: configure and build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

section "C++: ctest"
ctest --test-dir build --output-on-failure -j"$jobs"

section "Rust: cargo test"
cargo test

if [[ -n "${QUORVEL_CORPUS:-}" ]]; then
  section "Corpus: quorvel-expand against $QUORVEL_CORPUS"
  python3 "$QUORVEL_CORPUS/check" build/quorvel-expand "$QUORVEL_CORPUS" --sample 0
fi

section "all tests passed"
