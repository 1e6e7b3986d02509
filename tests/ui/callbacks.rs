//@ run
// Callbacks whose elided lifetimes are their own: each stays higher-ranked,
// as in the `async fn`, so the body may pass it a borrow of a local. Built
// as a program with `-D warnings` and run.
use quorvel::quorvel;
use std::collections::HashMap;
use std::slice::Iter;

#[path = "../common/mod.rs"]
mod common;
use common::block_on;

#[quorvel]
async fn sum_picked(pick: impl Fn(&[u8]) -> &u8 + Send + Sync, n: u8) -> u32 {
    if n == 0 {
        return 0;
    }
    let local = [n, n * 2];
    u32::from(*pick(&local)) + sum_picked(pick, n - 1).await
}

#[quorvel]
async fn sum_dyn(pick: &(dyn Fn(&[u8]) -> &u8 + Sync), n: u8) -> u32 {
    if n == 0 {
        return 0;
    }
    let local = [n, n * 2];
    u32::from(*pick(&local)) + sum_dyn(pick, n - 1).await
}

#[quorvel]
async fn sum_pointer(pick: fn(&[u8]) -> &u8, n: u8) -> u32 {
    if n == 0 {
        return 0;
    }
    let local = [n, n * 2];
    u32::from(*pick(&local)) + sum_pointer(pick, n - 1).await
}

// A boxed `FnMut` taken and handed back through the recursion, and a
// borrowed argument next to it, whose lifetime is named as before.
#[quorvel]
async fn trim_all(
    mut trim: Box<dyn FnMut(&str) -> &str + Send>,
    words: &[&str],
    out: &mut Vec<String>,
) -> Box<dyn FnMut(&str) -> &str + Send> {
    let Some((first, rest)) = words.split_first() else {
        return trim;
    };
    let local = format!("  {first}  ");
    out.push(trim(&local).to_owned());
    trim_all(trim, rest, out).await
}

// A callback inside an outer path's arguments, and one that takes an
// iterator over a local with its lifetime written `'_`.
#[quorvel]
async fn apply_named(
    table: &HashMap<&str, Box<dyn Fn(&str) -> &str + Send + Sync>>,
    name: &str,
    count: impl FnOnce(Iter<'_, u8>) -> usize + Send,
) -> (String, usize) {
    let local = String::from("-quorvel-");
    let applied = table[name](&local).to_owned();
    let bytes = applied.clone().into_bytes();
    (applied, count(bytes.iter()))
}

fn larger(pair: &[u8]) -> &u8 {
    pair.iter().max().unwrap()
}

// Closures boxed where their signature is known, so that it is
// higher-ranked.
fn boxed_fn(
    f: impl Fn(&str) -> &str + Send + Sync + 'static,
) -> Box<dyn Fn(&str) -> &str + Send + Sync> {
    Box::new(f)
}

fn boxed_fn_mut(
    f: impl FnMut(&str) -> &str + Send + 'static,
) -> Box<dyn FnMut(&str) -> &str + Send> {
    Box::new(f)
}

fn main() {
    // 2 * (1 + ... + 4)
    assert_eq!(block_on(sum_picked(|pair| &pair[1], 4)), 20);
    assert_eq!(block_on(sum_picked(larger, 4)), 20);
    assert_eq!(block_on(sum_dyn(&|pair| &pair[0], 4)), 10);
    assert_eq!(block_on(sum_pointer(larger, 3)), 12);

    let mut calls = 0u32;
    let counted = boxed_fn_mut(move |s| {
        calls += 1;
        assert!(calls <= 4);
        s.trim()
    });
    let mut out = Vec::new();
    let mut trim = block_on(trim_all(counted, &["a", "b c", "d"], &mut out));
    assert_eq!(out, ["a", "b c", "d"]);
    assert_eq!(trim(" e "), "e");

    let mut table: HashMap<&str, Box<dyn Fn(&str) -> &str + Send + Sync>> = HashMap::new();
    table.insert("strip", boxed_fn(|s| s.trim_matches('-')));
    table.insert("tail", boxed_fn(|s| &s[1..]));
    let counted = |it: Iter<'_, u8>| it.filter(|b| **b == b'-').count();
    assert_eq!(
        block_on(apply_named(&table, "strip", counted)),
        ("quorvel".to_owned(), 0)
    );
    assert_eq!(
        block_on(apply_named(&table, "tail", counted)),
        ("quorvel-".to_owned(), 1)
    );
}
