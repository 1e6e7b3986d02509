//@ run
// The ways around static_future.rs: bound the impl's parameters by
// `'static`, or take the receiver by reference.
use quorvel::quorvel;
use std::sync::Arc;

#[path = "../common/mod.rs"]
mod common;
use common::block_on;

struct Stack<T> {
    items: Vec<T>,
}

impl<T: Send> Stack<T> {
    #[quorvel]
    async fn drain_count(mut self) -> usize
    where
        T: 'static,
    {
        match self.items.pop() {
            Some(_) => 1 + self.drain_count().await,
            None => 0,
        }
    }

    #[quorvel]
    async fn pop_count(&mut self) -> usize {
        match self.items.pop() {
            Some(_) => 1 + self.pop_count().await,
            None => 0,
        }
    }
}

impl<T: Send + Sync + 'static> Stack<T> {
    #[quorvel]
    async fn len_shared(self: Arc<Self>) -> usize {
        self.items.len()
    }
}

fn main() {
    assert_eq!(block_on(Stack { items: vec![1, 2, 3] }.drain_count()), 3);
    let word = String::from("borrowed");
    let mut borrowing = Stack { items: vec![word.as_str(), "x"] };
    assert_eq!(block_on(borrowing.pop_count()), 2);
    assert!(borrowing.items.is_empty());
    let shared = Arc::new(Stack { items: vec!['a', 'b'] });
    assert_eq!(block_on(Arc::clone(&shared).len_shared()), 2);
}
