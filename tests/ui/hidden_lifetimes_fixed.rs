//@ run
// The ways around hidden_lifetimes.rs: write the lifetime out.
use quorvel::quorvel;
use std::slice::Iter;

#[path = "../common/mod.rs"]
mod common;
use common::block_on;

struct Words<'a> {
    text: &'a str,
}

impl<'a> Words<'a> {
    // The type with its lifetime in place of `Self`.
    #[quorvel]
    async fn total_len(first: Words<'a>, second: Words<'a>) -> usize {
        match first.text.split_once(' ') {
            Some((_, rest)) => 1 + Words::total_len(Words { text: rest }, second).await,
            None => first.text.len() + second.text.len(),
        }
    }
}

#[quorvel]
async fn count(mut it: Iter<'_, u8>) -> usize {
    match it.next() {
        Some(_) => 1 + count(it).await,
        None => 0,
    }
}

fn main() {
    let text = String::from("one two");
    let first = Words { text: &text };
    assert_eq!(block_on(Words::total_len(first, Words { text: "xyz" })), 7);
    let bytes = vec![1u8, 2, 3];
    assert_eq!(block_on(count(bytes.iter())), 3);
}
