//@ run
// The ways around auto_traits.rs: the argument that gives the future the
// traits its callers need.
use quorvel::quorvel;
use std::future::Future;
use std::rc::Rc;

#[path = "../common/mod.rs"]
mod common;
use common::block_on;

fn assert_sync<T: Sync>(_: &T) {}

fn spawn<F>(future: F) -> std::thread::JoinHandle<F::Output>
where
    F: Future + Send + 'static,
    F::Output: Send + 'static,
{
    std::thread::spawn(move || block_on(future))
}

// Callers that share the future by reference ask for `Sync`.
#[quorvel(Sync)]
async fn depth(n: u32) -> u32 {
    if n == 0 {
        0
    } else {
        1 + depth(n - 1).await
    }
}

// Spawned callers need the default `Send`; a `?Send` twin serves values that
// are not, and runs on the thread that made it.
#[quorvel]
async fn total<T: Into<u64> + Copy + Send + Sync>(items: Vec<T>) -> u64 {
    match items.split_first() {
        Some((&first, rest)) => first.into() + total(rest.to_vec()).await,
        None => 0,
    }
}

#[quorvel(?Send)]
async fn total_local(items: Vec<Rc<u8>>) -> u64 {
    match items.split_first() {
        Some((first, rest)) => u64::from(**first) + total_local(rest.to_vec()).await,
        None => 0,
    }
}

fn main() {
    let future = depth(3);
    assert_sync(&future);
    assert_eq!(block_on(future), 3);
    assert_eq!(spawn(total(vec![1u8, 2, 3])).join().unwrap(), 6);
    assert_eq!(block_on(total_local(vec![Rc::new(4), Rc::new(5)])), 9);
}
