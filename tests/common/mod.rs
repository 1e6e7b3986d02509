//! What the tests need to run futures: the executor and a suspension point.

#![allow(dead_code)]

mod block_on;

pub use block_on::block_on;

use std::future::Future;
use std::pin::Pin;
use std::task::{Context, Poll};

/// Returns Pending once, waking itself, so that an `.await` on it is a real
/// suspension point and the caller's locals live across it.
pub fn yield_now() -> impl Future<Output = ()> {
    struct YieldNow(bool);

    impl Future for YieldNow {
        type Output = ();

        fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
            if self.0 {
                return Poll::Ready(());
            }
            self.0 = true;
            cx.waker().wake_by_ref();
            Poll::Pending
        }
    }

    YieldNow(false)
}
