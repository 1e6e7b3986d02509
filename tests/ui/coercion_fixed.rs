//@ run
// The way around coercion.rs: write the coercion.
use quorvel::quorvel;
use std::fmt::Debug;

#[path = "../common/mod.rs"]
mod common;
use common::block_on;

#[quorvel]
async fn view<'a>(v: &'a Vec<u8>) -> &'a [u8] {
    &v[..]
}

#[quorvel]
async fn boxed(n: u8) -> Box<dyn Debug + Send> {
    if n == 0 {
        return Box::new("done") as Box<dyn Debug + Send>;
    }
    let inner = boxed(n - 1).await;
    Box::new((n, inner)) as Box<dyn Debug + Send>
}

fn main() {
    let bytes = vec![1u8, 2];
    assert_eq!(block_on(view(&bytes)), [1, 2]);
    assert_eq!(format!("{:?}", block_on(boxed(2))), "(2, (1, \"done\"))");
}
