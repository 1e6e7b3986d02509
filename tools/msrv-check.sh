#!/usr/bin/env bash
# Checks the standard library items the crate uses against its rust-version:
# clippy's incompatible_msrv over the library, the build script, the tests
# and the examples. The lint passes over #[test] functions, so it runs on a
# copy of the crate whose tests have that attribute taken off. Language
# features and std macros are outside the lint (CONTRIBUTING.md, "Package,
# Rust version and clippy").
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-msrv.XXXXXX")"
trap 'rm -rf "$work"' EXIT

cp -R Cargo.toml README.md build.rs buildscript src examples "$work"/
mkdir "$work/tests"
cp -R tests/*.rs tests/common "$work/tests"/
find "$work/tests" -name '*.rs' -exec sed -i 's/^\([[:space:]]*\)#\[test\]$/\1/' {} +
if grep -rn '#\[test\]' "$work/tests"; then
  echo "msrv check: a #[test] attribute the copy still has (above)" >&2
  exit 1
fi

cargo clippy --offline --all-targets --manifest-path "$work/Cargo.toml" \
  --target-dir "$work/target" -- -A clippy::all -A dead_code -D clippy::incompatible_msrv
echo "msrv check: passed"
