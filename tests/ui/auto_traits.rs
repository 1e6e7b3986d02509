// The future's auto traits are set by the arguments, not found from the types
// it holds as an `async fn`'s are; the ways around are in auto_traits_fixed.rs.
use quorvel::quorvel;
use std::future::Future;

fn assert_sync<T: Sync>(_: &T) {}

fn spawn<F: Future + Send + 'static>(future: F) {
    std::thread::spawn(move || drop(future));
}

// `Send`, and `Sync` only when asked for, though all it holds is `Sync`.
#[quorvel]
pub async fn depth(n: u32) -> u32 {
    if n == 0 {
        0
    } else {
        1 + depth(n - 1).await
    }
}

pub fn shared() {
    assert_sync(&depth(3));
}

// `?Send` is never `Send`, even for arguments that are.
#[quorvel(?Send)]
pub async fn total<T: Into<u64> + Copy>(items: Vec<T>) -> u64 {
    items.iter().map(|&x| x.into()).sum()
}

pub fn spawned() {
    spawn(total(vec![1u8, 2]));
}
