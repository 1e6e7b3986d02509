//@ clippy
// Under clippy's pedantic set, a `pub` function that returns a value is a
// `must_use` candidate, the boxed future included; `#[must_use]` above the
// attribute settles it.
#![deny(clippy::pedantic)]
use quorvel::quorvel;

#[quorvel]
pub async fn unmarked(n: u32) -> u32 {
    n
}

#[must_use]
#[quorvel]
pub async fn marked(n: u32) -> u32 {
    n
}
