//@ run
// The ways around never.rs: `Infallible`, which has no value either, or `()`.
use quorvel::quorvel;
use std::convert::Infallible;

#[path = "../common/mod.rs"]
mod common;
use common::block_on;

#[quorvel]
async fn exit_after(n: u32) -> Infallible {
    if n == 0 {
        std::process::exit(0);
    }
    exit_after(n - 1).await
}

#[quorvel]
async fn count_down(n: u32) {
    if n > 0 {
        count_down(n - 1).await;
    }
}

fn main() {
    block_on(count_down(3));
    // Ends the program with status 0.
    block_on(exit_after(3));
}
