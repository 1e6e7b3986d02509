//@ nightly
//@ run
// A body in syntax only nightly knows (`x.use`): the macro passes it
// through as rustc read it.
#![feature(ergonomic_clones)]
#![allow(incomplete_features)]

use quorvel::quorvel;
use std::sync::Arc;

#[path = "../common/mod.rs"]
mod common;
use common::block_on;

#[quorvel]
async fn holders(shared: Arc<u8>, n: u32) -> usize {
    let held = shared.use;
    if n == 0 {
        Arc::strong_count(&held)
    } else {
        holders(shared, n - 1).await
    }
}

fn main() {
    // Four levels each hold a clone while the next runs; the last also
    // holds its argument.
    assert_eq!(block_on(holders(Arc::new(7), 3)), 5);
}
