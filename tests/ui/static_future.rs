// A method that takes `self` by value, in an impl with type parameters: its
// future is `'static`, so it needs them `'static`. The ways around are in
// static_future_fixed.rs.
use quorvel::quorvel;
use std::sync::Arc;

pub struct Stack<T> {
    items: Vec<T>,
}

impl<T: Send> Stack<T> {
    #[quorvel]
    pub async fn drain_count(mut self) -> usize {
        match self.items.pop() {
            Some(_) => 1 + self.drain_count().await,
            None => 0,
        }
    }
}

impl<T: Send + Sync> Stack<T> {
    #[quorvel]
    pub async fn len_shared(self: Arc<Self>) -> usize {
        self.items.len()
    }
}
