#!/usr/bin/env bash
# Checks the crate as the registry gets it. `cargo package` must pack the
# working tree without a warning; the package must hold every C++ source the
# build script compiles from src/, every file the README links, and no build
# output. Unpacked away from the checkout, it must build a consumer crate
# that runs a recursive #[quorvel] function, pass its own `cargo test`, and
# come out of both unchanged.
#
# QUORVEL_PACKAGE_KEEP=1 keeps the work directory and prints where it is.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-package.XXXXXX")"
if [[ "${QUORVEL_PACKAGE_KEEP:-}" == 1 ]]; then
  trap 'echo "package check: work directory kept: $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi

fail() {
  printf 'package check FAILED: %s\n' "$1" >&2
  exit 1
}

# Packing: the working tree as it is (--allow-dirty); the build and the
# tests below take the place of cargo's own verification (--no-verify).
if ! cargo package --offline --allow-dirty --no-verify --target-dir "$work/pack" \
  2>"$work/package.log"; then
  cat "$work/package.log" >&2
  fail "cargo package failed"
fi
cat "$work/package.log"
if grep -q 'warning' "$work/package.log"; then
  fail "cargo package warned (above)"
fi

crates=("$work"/pack/package/*.crate)
((${#crates[@]} == 1)) || fail "expected one .crate, found: ${crates[*]}"
crate="${crates[0]}"
base="$(basename "$crate" .crate)"
# Paths inside the package, without the leading NAME-VERSION/.
tar -tzf "$crate" | sed -n "s|^$base/||p" | grep -v '/$' | sort >"$work/contents"
echo "package: $base, $(wc -l <"$work/contents") files"

# What the build script compiles (its scan of src/), what the registry and
# the package's readme need, and the files the readme links by a relative
# path (anchors and URLs aside).
readme_links() {
  grep -oE '\]\([^)]+\)' README.md | sed -E 's/^\]\(//; s/\)$//; s/#.*//' |
    grep -vE '^$|^[a-z][a-z0-9+.-]*:' | sort -u
}
missing=()
while IFS= read -r file; do
  grep -qxF "$file" "$work/contents" || missing+=("$file")
done < <(
  find src -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inc' \
    -o -name '*.def' \) | sort
  printf '%s\n' build.rs LICENSE-MIT LICENSE-APACHE README.md
  readme_links
)
((${#missing[@]} == 0)) || fail "missing from the package: ${missing[*]}"

built_pattern='(^|/)(target|build|build-[^/]*|CMakeFiles)/|(^|/)CMakeCache\.txt$'
built_pattern+='|\.(o|obj|a|lib|so|dylib|dll|exe|rlib|rmeta|pdb)$'
if grep -E "$built_pattern" "$work/contents" >"$work/built"; then
  fail "build output in the package: $(tr '\n' ' ' <"$work/built")"
fi

tar -xzf "$crate" -C "$work"
package="$work/$base"
checksums() {
  (cd "$package" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
checksums >"$work/before"

# A user's crate: depends on the unpacked package by path, nothing else.
mkdir -p "$work/consumer/src"
cat >"$work/consumer/Cargo.toml" <<EOF
[package]
name = "consumer"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
quorvel = { path = "../$base" }

[workspace]
EOF
cat >"$work/consumer/src/main.rs" <<'EOF'
use quorvel::quorvel;
use std::future::Future;
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};

struct Unpark(std::thread::Thread);

impl Wake for Unpark {
    fn wake(self: Arc<Self>) {
        self.0.unpark();
    }
}

fn block_on<F: Future>(future: F) -> F::Output {
    let mut future = std::pin::pin!(future);
    let waker = Waker::from(Arc::new(Unpark(std::thread::current())));
    let mut cx = Context::from_waker(&waker);
    loop {
        match future.as_mut().poll(&mut cx) {
            Poll::Ready(value) => return value,
            Poll::Pending => std::thread::park(),
        }
    }
}

fn assert_send<T: Send>(_: &T) {}

#[quorvel]
async fn fib(n: u32) -> u64 {
    if n < 2 {
        u64::from(n)
    } else {
        fib(n - 1).await + fib(n - 2).await
    }
}

struct Node {
    value: i64,
    children: Vec<Node>,
}

impl Node {
    #[quorvel]
    async fn sum(&self) -> i64 {
        let mut total = self.value;
        for child in &self.children {
            total += child.sum().await;
        }
        total
    }
}

fn main() {
    let leaf = |value| Node { value, children: Vec::new() };
    let tree = Node { value: 1, children: vec![leaf(2), Node { value: 3, children: vec![leaf(4)] }] };
    let sum = tree.sum();
    assert_send(&sum);
    assert_eq!(block_on(sum), 10);
    assert_eq!(block_on(fib(20)), 6765);
    println!("consumer: fib(20) = 6765, tree sum = 10");
}
EOF

# One target directory for both: the C++ core is compiled once.
echo "package check: consumer crate"
cargo run --offline --manifest-path "$work/consumer/Cargo.toml" --target-dir "$work/target" ||
  fail "the consumer crate did not build or run"
echo "package check: cargo test in the package"
(cd "$package" && cargo test --offline --locked --target-dir "$work/target") ||
  fail "the package's own tests failed"

checksums >"$work/after"
if ! diff -u "$work/before" "$work/after"; then
  fail "building or testing changed the package's files (above)"
fi
echo "package check: passed"
