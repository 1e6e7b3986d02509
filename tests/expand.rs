//! Programs using `#[quorvel]`, compiled by rustc and run. That a function
//! compiles at all is half of each test (recursion needs the boxed future,
//! borrowed arguments need the lifetimes); the asserts check it still
//! computes what the `async fn` would.

mod common;

use common::{block_on, yield_now};
use quorvel::quorvel;
use std::fmt::Display;
use std::future::Future;
use std::ops::Add;
use std::pin::Pin;
use std::rc::Rc;

fn assert_send<T: Send>(_: &T) {}
fn assert_sync<T: Sync>(_: &T) {}

#[quorvel]
async fn fib(n: u32) -> u64 {
    match n {
        0 | 1 => n as u64,
        _ => fib(n - 1).await + fib(n - 2).await,
    }
}

#[quorvel]
async fn is_even(n: u32) -> bool {
    if n == 0 {
        true
    } else {
        is_odd(n - 1).await
    }
}

#[quorvel]
async fn is_odd(n: u32) -> bool {
    n != 0 && is_even(n - 1).await
}

/// Suspends at every level, so each boxed future in the chain is polled,
/// returns Pending and is polled again after the wake.
#[quorvel]
async fn sum_to(n: u64) -> u64 {
    yield_now().await;
    if n == 0 {
        return 0;
    }
    n + sum_to(n - 1).await
}

#[quorvel]
async fn parse_all(items: Vec<String>) -> Result<Vec<u32>, String> {
    let Some((first, rest)) = items.split_first() else {
        return Ok(Vec::new());
    };
    let value: u32 = first.parse().map_err(|_| format!("bad number {first:?}"))?;
    let mut tail = parse_all(rest.to_vec()).await?;
    tail.insert(0, value);
    Ok(tail)
}

#[test]
fn free_functions_recurse() {
    assert_eq!(block_on(fib(0)), 0);
    assert_eq!(block_on(fib(1)), 1);
    assert_eq!(block_on(fib(20)), 6765);

    assert!(block_on(is_even(10)));
    assert!(!block_on(is_even(7)));
    assert!(block_on(is_odd(7)));

    assert_eq!(block_on(sum_to(200)), 200 * 201 / 2);

    let strings = |v: &[&str]| v.iter().map(|s| s.to_string()).collect::<Vec<_>>();
    assert_eq!(
        block_on(parse_all(strings(&["3", "1", "4"]))),
        Ok(vec![3, 1, 4])
    );
    assert_eq!(
        block_on(parse_all(strings(&["3", "x", "4"]))),
        Err("bad number \"x\"".into())
    );

    // Futures are created lazily: nothing runs until polled.
    let pending = sum_to(3);
    assert_send(&pending);
    assert_eq!(block_on(pending), 6);
}

#[quorvel]
async fn plain() -> u8 {
    1
}

#[quorvel(?Send)]
async fn local() -> u8 {
    2
}

#[quorvel(Sync)]
async fn shared() -> u8 {
    3
}

#[quorvel(?Send, Sync)]
async fn local_shared() -> u8 {
    4
}

#[quorvel(Sync, ?Send,)]
async fn local_shared_reordered() -> u8 {
    5
}

#[quorvel()]
async fn unit() {}

#[test]
fn return_type_carries_the_requested_bounds() {
    // Coercion to a fn pointer needs the exact signature: a missing or an
    // extra bound on the future would not compile.
    let plain: fn() -> Pin<Box<dyn Future<Output = u8> + Send>> = plain;
    let local: fn() -> Pin<Box<dyn Future<Output = u8>>> = local;
    let shared: fn() -> Pin<Box<dyn Future<Output = u8> + Send + Sync>> = shared;
    type LocalShared = fn() -> Pin<Box<dyn Future<Output = u8> + Sync>>;
    let local_shared: [LocalShared; 2] = [local_shared, local_shared_reordered];
    let unit: fn() -> Pin<Box<dyn Future<Output = ()> + Send>> = unit;

    assert_eq!(block_on(plain()), 1);
    assert_eq!(block_on(local()), 2);
    assert_eq!(block_on(shared()), 3);
    assert_eq!(local_shared.map(|f| block_on(f())), [4, 5]);
    block_on(unit());
}

struct Tree {
    value: i64,
    children: Vec<Tree>,
}

impl Tree {
    fn leaf(value: i64) -> Tree {
        Tree {
            value,
            children: Vec::new(),
        }
    }

    fn node(value: i64, children: Vec<Tree>) -> Tree {
        Tree { value, children }
    }

    #[quorvel]
    async fn sum(&self) -> i64 {
        let mut total = self.value;
        for child in &self.children {
            total += child.sum().await;
        }
        total
    }

    #[quorvel]
    async fn depth(&self) -> usize {
        let mut deepest = 0;
        for child in self.children.iter() {
            deepest = deepest.max(child.depth().await);
        }
        deepest + 1
    }

    /// Adds `by` to every value and returns how many nodes changed.
    #[quorvel]
    async fn bump(&mut self, by: i64) -> usize {
        self.value += by;
        let mut changed = 1;
        for child in &mut self.children {
            changed += child.bump(by).await;
        }
        changed
    }

    /// The values along the leftmost path, written into `path`.
    #[quorvel]
    async fn leftmost<'a>(&'a self, path: &mut Vec<&'a Tree>) {
        path.push(self);
        if let Some(first) = self.children.first() {
            first.leftmost(path).await;
        }
    }

    #[quorvel]
    async fn into_values(self) -> Vec<i64> {
        let mut values = vec![self.value];
        for child in self.children {
            values.extend(child.into_values().await);
        }
        values
    }

    #[quorvel]
    async fn full(depth: u32) -> Self {
        if depth == 0 {
            return Self::leaf(1);
        }
        Self::node(
            depth as i64,
            vec![Self::full(depth - 1).await, Self::full(depth - 1).await],
        )
    }
}

fn sample_tree() -> Tree {
    Tree::node(
        1,
        vec![
            Tree::node(2, vec![Tree::leaf(4), Tree::node(5, vec![Tree::leaf(7)])]),
            Tree::leaf(3),
            Tree::node(6, vec![]),
        ],
    )
}

#[test]
fn inherent_methods_recurse_through_self() {
    let mut tree = sample_tree();
    assert_eq!(block_on(tree.sum()), 28);
    assert_eq!(block_on(tree.depth()), 4);

    assert_eq!(block_on(tree.bump(10)), 7);
    assert_eq!(block_on(tree.sum()), 98);

    let mut path = Vec::new();
    block_on(tree.leftmost(&mut path));
    assert_eq!(
        path.iter().map(|t| t.value).collect::<Vec<_>>(),
        [11, 12, 14]
    );

    assert_eq!(block_on(tree.into_values()), [11, 12, 14, 15, 17, 13, 16]);

    let full = block_on(Tree::full(4));
    assert_eq!(block_on(full.depth()), 5);
    // Level d holds d and two copies of level d - 1; level 0 is a leaf 1.
    let expected = (1..=4).fold(1, |below, d| d + 2 * below);
    assert_eq!(block_on(full.sum()), expected);
}

/// A rooted chain of items, each knowing how to step to the next.
trait Chain: Sync {
    fn weight(&self) -> u64;
    fn next(&self) -> Option<&Self>;

    /// Total weight from here to the end, recursing through the default.
    #[quorvel]
    async fn total(&self) -> u64 {
        match self.next() {
            Some(next) => self.weight() + next.total().await,
            None => self.weight(),
        }
    }
}

struct Plain {
    weight: u64,
    next: Option<Box<Plain>>,
}

impl Chain for Plain {
    fn weight(&self) -> u64 {
        self.weight
    }

    fn next(&self) -> Option<&Self> {
        self.next.as_deref()
    }
}

/// Overrides `total` to count every link twice.
struct Doubled(Plain);

impl Chain for Doubled {
    fn weight(&self) -> u64 {
        self.0.weight
    }

    fn next(&self) -> Option<&Self> {
        None
    }

    #[quorvel]
    async fn total(&self) -> u64 {
        let rest = match &self.0.next {
            Some(next) => {
                Doubled(Plain {
                    weight: next.weight,
                    next: None,
                })
                .total()
                .await
            }
            None => 0,
        };
        2 * self.weight() + rest
    }
}

trait Counter: Send {
    fn count(&mut self) -> &mut u32;

    #[quorvel]
    async fn bump_times(&mut self, n: u32) {
        if n > 0 {
            *self.count() += 1;
            self.bump_times(n - 1).await;
        }
    }
}

struct Tally(u32);

impl Counter for Tally {
    fn count(&mut self) -> &mut u32 {
        &mut self.0
    }

    #[quorvel]
    async fn bump_times(&mut self, n: u32) {
        let Some(rest) = n.checked_sub(1) else { return };
        self.0 += 100;
        self.bump_times(rest).await
    }
}

struct DefaultTally(u32);

impl Counter for DefaultTally {
    fn count(&mut self) -> &mut u32 {
        &mut self.0
    }
}

#[test]
fn trait_methods_recurse_by_default_and_when_implemented() {
    let chain = Plain {
        weight: 1,
        next: Some(Box::new(Plain {
            weight: 2,
            next: None,
        })),
    };
    assert_eq!(block_on(chain.total()), 3);

    let doubled = Doubled(Plain {
        weight: 5,
        next: Some(Box::new(Plain {
            weight: 7,
            next: None,
        })),
    });
    assert_eq!(block_on(doubled.total()), 24);

    let mut tally = Tally(0);
    block_on(tally.bump_times(3));
    assert_eq!(tally.0, 300);
    let mut default_tally = DefaultTally(0);
    block_on(default_tally.bump_times(3));
    assert_eq!(default_tally.0, 3);

    // The rewritten methods stay callable through a trait object.
    let counters: Vec<Box<dyn Counter>> = vec![Box::new(Tally(1)), Box::new(DefaultTally(1))];
    let mut values = Vec::new();
    for mut counter in counters {
        let future = counter.bump_times(2);
        assert_send(&future);
        block_on(future);
        values.push(*counter.count());
    }
    assert_eq!(values, [201, 3]);
}

#[quorvel]
async fn fold_slice<T: Copy + Send + Sync, F>(items: &[T], init: T, f: F) -> T
where
    F: Fn(T, T) -> T + Send + Sync + Copy,
{
    match items {
        [] => init,
        [first, rest @ ..] => f(*first, fold_slice(rest, init, f).await),
    }
}

#[quorvel]
async fn total<T>(items: &[T]) -> T
where
    T: Copy + Default + Add<Output = T> + Send + Sync,
{
    fold_slice(items, T::default(), |a, b| a + b).await
}

/// Renders `items` with a label that outlives the call's borrows.
#[quorvel]
async fn describe<'a, T: Display + Sync>(label: &'a str, items: &[T]) -> (&'a str, String) {
    match items {
        [] => (label, String::new()),
        [first, rest @ ..] => {
            let (label, tail) = describe(label, rest).await;
            (
                label,
                if tail.is_empty() {
                    first.to_string()
                } else {
                    format!("{first},{tail}")
                },
            )
        }
    }
}

#[quorvel]
async fn chunks<const N: usize>(data: &[u8], out: &mut Vec<[u8; N]>) {
    if data.len() >= N {
        out.push(data[..N].try_into().unwrap());
        chunks::<N>(&data[N..], out).await;
    }
}

struct Labeled<T> {
    label: String,
    inner: Option<Box<Labeled<T>>>,
    value: T,
}

impl<T: Display + Sync> Labeled<T> {
    #[quorvel]
    async fn render(&self, separator: &str) -> String {
        let here = format!("{}={}", self.label, self.value);
        match &self.inner {
            Some(inner) => format!("{here}{separator}{}", inner.render(separator).await),
            None => here,
        }
    }
}

#[test]
fn generics_bounds_and_where_clauses() {
    assert_eq!(block_on(total(&[1, 2, 3, 4])), 10);
    assert_eq!(block_on(total(&[0.5f64, 0.25])), 0.75);
    assert_eq!(block_on(total::<u8>(&[])), 0);
    assert_eq!(block_on(fold_slice(&[2u64, 3, 4], 1, |a, b| a * b)), 24);

    let label = String::from("nums");
    let result = {
        let items = vec![1, 2, 3];
        block_on(describe(&label, &items))
    };
    assert_eq!(result, ("nums", "1,2,3".to_string()));

    let mut out = Vec::new();
    block_on(chunks::<2>(b"abcde", &mut out));
    assert_eq!(out, [*b"ab", *b"cd"]);

    let labeled = Labeled {
        label: "a".into(),
        value: 1.5,
        inner: Some(Box::new(Labeled {
            label: "b".into(),
            value: 2.0,
            inner: None,
        })),
    };
    assert_eq!(block_on(labeled.render("; ")), "a=1.5; b=2");
}

/// Strips `prefix` from the front of `text` as often as it occurs; the rest
/// borrows from `text` only, whatever `prefix` lives for.
#[quorvel]
async fn strip_repeated<'t>(text: &'t str, prefix: &str) -> (usize, &'t str) {
    match text.strip_prefix(prefix) {
        Some(rest) if !prefix.is_empty() => {
            let (count, rest) = strip_repeated(rest, prefix).await;
            (count + 1, rest)
        }
        _ => (0, text),
    }
}

#[quorvel]
async fn collect_digits(mut n: u32, (base, out): (u32, &mut Vec<u32>)) {
    if n >= base {
        collect_digits(n / base, (base, &mut *out)).await;
        n %= base;
    }
    out.push(n);
}

#[quorvel]
async fn merge<'a>(left: &'a [i32], right: &'a [i32], out: &mut Vec<i32>) {
    match (left, right) {
        ([], rest) | (rest, []) => out.extend_from_slice(rest),
        ([l, ls @ ..], [r, rs @ ..]) => {
            if l <= r {
                out.push(*l);
                merge(ls, right, out).await;
            } else {
                out.push(*r);
                merge(left, rs, out).await;
            }
        }
    }
}

#[test]
fn reference_arguments_with_elided_and_written_lifetimes() {
    let text = String::from("abababc");
    let rest = {
        let prefix = String::from("ab");
        let (count, rest) = block_on(strip_repeated(&text, &prefix));
        assert_eq!(count, 3);
        rest
    };
    // `rest` outlives `prefix`: it borrows from `text` alone.
    assert_eq!(rest, "c");
    assert_eq!(block_on(strip_repeated("xyz", "")), (0, "xyz"));

    let mut digits = Vec::new();
    block_on(collect_digits(1234, (10, &mut digits)));
    assert_eq!(digits, [1, 2, 3, 4]);
    digits.clear();
    block_on(collect_digits(5, (2, &mut digits)));
    assert_eq!(digits, [1, 0, 1]);

    let mut merged = Vec::new();
    block_on(merge(&[1, 4, 9], &[2, 3, 10, 11], &mut merged));
    assert_eq!(merged, [1, 2, 3, 4, 9, 10, 11]);
}

#[quorvel]
async fn apply_times(f: impl Fn(u64) -> u64 + Send + 'static, times: u32, x: u64) -> u64 {
    if times == 0 {
        x
    } else {
        let once = f(x);
        apply_times(f, times - 1, once).await
    }
}

#[quorvel]
async fn reduce_with(f: &(dyn Fn(u64, u64) -> u64 + Sync), items: &[u64]) -> Option<u64> {
    let (first, rest) = items.split_first()?;
    Some(match reduce_with(f, rest).await {
        Some(tail) => f(*first, tail),
        None => *first,
    })
}

#[quorvel]
async fn run_boxed(steps: Vec<Box<dyn Fn(i32) -> i32 + Send + Sync>>, x: i32) -> i32 {
    let mut steps = steps;
    match steps.pop() {
        Some(step) => step(run_boxed(steps, x).await),
        None => x,
    }
}

#[test]
fn impl_trait_and_dyn_fn_arguments() {
    assert_eq!(block_on(apply_times(|x| x * 2, 10, 1)), 1024);
    let offset = 7;
    assert_eq!(block_on(apply_times(move |x| x + offset, 3, 0)), 21);

    let max = |a: u64, b: u64| a.max(b);
    assert_eq!(block_on(reduce_with(&max, &[3, 9, 2])), Some(9));
    let scale = 10;
    let weighted = move |a: u64, b: u64| a + scale * b;
    assert_eq!(block_on(reduce_with(&weighted, &[1, 2, 3])), Some(321));
    assert_eq!(block_on(reduce_with(&max, &[])), None);

    let steps: Vec<Box<dyn Fn(i32) -> i32 + Send + Sync>> = vec![
        Box::new(|x| x + 1),
        Box::new(|x| x * 10),
        Box::new(|x| x - 3),
    ];
    // Steps apply in order: ((2 + 1) * 10) - 3.
    assert_eq!(block_on(run_boxed(steps, 2)), 27);
}

// `impl Trait` parameters and lifetimes inside paths and trait objects: the
// future captures them, so they are bounded by `'quorvel` like references.
// Each takes a borrowed argument, and a `'static` one whose future is moved
// to another thread.

/// Runs `future` on a new thread, which needs it `Send + 'static`.
fn spawn<F>(future: F) -> std::thread::JoinHandle<F::Output>
where
    F: Future + Send + 'static,
    F::Output: Send + 'static,
{
    std::thread::spawn(move || block_on(future))
}

#[quorvel]
async fn count_vowels(text: impl AsRef<str> + Send) -> usize {
    let s = text.as_ref();
    let Some(first) = s.chars().next() else {
        return 0;
    };
    let rest = &s[first.len_utf8()..];
    usize::from("aeiou".contains(first)) + count_vowels(rest).await
}

static WEIGHTS: [u8; 5] = [1, 2, 3, 4, 5];

/// `Fn(&u8)` stays higher-ranked, so the callback takes a borrow of a local.
#[quorvel]
async fn weigh(f: impl Fn(&u8) -> u8 + Send, n: usize) -> u32 {
    yield_now().await;
    if n == 0 {
        return 0;
    }
    let weight = WEIGHTS[n - 1];
    let w = u32::from(f(&weight));
    w + weigh(f, n - 1).await
}

#[quorvel]
async fn sum_iter(mut it: std::slice::Iter<'_, u8>) -> u32 {
    match it.next() {
        Some(&x) => {
            yield_now().await;
            u32::from(x) + sum_iter(it).await
        }
        None => 0,
    }
}

/// A lifetime argument followed by a type argument, both elided by none.
#[quorvel]
async fn longest_key(
    mut keys: std::collections::btree_map::Keys<'_, String, u8>,
    best: usize,
) -> usize {
    match keys.next() {
        Some(k) => longest_key(keys, best.max(k.len())).await,
        None => best,
    }
}

#[derive(Clone, Copy)]
struct Wrapper<'a> {
    text: &'a str,
}

#[quorvel]
async fn last_word<'a>(w: Wrapper<'a>) -> &'a str {
    match w.text.split_once(' ') {
        Some((_, rest)) => last_word(Wrapper { text: rest }).await,
        None => w.text,
    }
}

trait Step: Send {
    fn apply(&self, x: u64) -> u64;
}

struct AddRef<'n>(&'n u64);

impl Step for AddRef<'_> {
    fn apply(&self, x: u64) -> u64 {
        x + *self.0
    }
}

struct Double;

impl Step for Double {
    fn apply(&self, x: u64) -> u64 {
        x * 2
    }
}

#[quorvel]
async fn repeat_step<'a>(step: Box<dyn Step + 'a>, times: u32, x: u64) -> u64 {
    if times == 0 {
        return x;
    }
    let next = step.apply(x);
    repeat_step(step, times - 1, next).await
}

/// The same with `'_`, and a borrowed `impl` next to it.
#[quorvel]
async fn steps_then(step: Box<dyn Step + '_>, then: impl Fn(u64) -> u64 + Send, x: u64) -> u64 {
    let stepped = repeat_step(step, 1, x).await;
    then(stepped)
}

#[test]
fn impl_trait_and_path_lifetimes_bound_the_future() {
    // Borrowed and owned arguments.
    let owned = String::from("quorvel async");
    assert_eq!(block_on(count_vowels(&owned)), 4);
    assert_eq!(block_on(count_vowels(owned.as_str())), 4);
    assert_eq!(block_on(count_vowels(owned.clone())), 4);
    let offset = 10u8;
    assert_eq!(block_on(weigh(|w| w + offset, 5)), 65);
    let data = [3u8, 4, 5];
    assert_eq!(block_on(sum_iter(data.iter())), 12);
    let map: std::collections::BTreeMap<String, u8> =
        [("a".into(), 1), ("abcd".into(), 2), ("ab".into(), 3)].into();
    assert_eq!(block_on(longest_key(map.keys(), 0)), 4);
    let sentence = String::from("the last word");
    assert_eq!(block_on(last_word(Wrapper { text: &sentence })), "word");
    let amount = 5u64;
    assert_eq!(block_on(repeat_step(Box::new(AddRef(&amount)), 3, 1)), 16);
    assert_eq!(
        block_on(steps_then(
            Box::new(AddRef(&amount)),
            |x| x + u64::from(offset),
            0
        )),
        15
    );

    // `'static` arguments give a `'static` future, which may be spawned.
    let tasks = (
        spawn(count_vowels(owned)),
        spawn(count_vowels("static str")),
        spawn(weigh(move |w| w * offset, 3)),
        spawn(sum_iter(WEIGHTS.iter())),
        spawn(last_word(Wrapper {
            text: "a static text",
        })),
        spawn(repeat_step(Box::new(Double), 10, 1)),
        spawn(steps_then(Box::new(Double), |x| x + 1, 20)),
    );
    assert_eq!(tasks.0.join().unwrap(), 4);
    assert_eq!(tasks.1.join().unwrap(), 2);
    assert_eq!(tasks.2.join().unwrap(), 60);
    assert_eq!(tasks.3.join().unwrap(), 15);
    assert_eq!(tasks.4.join().unwrap(), "text");
    assert_eq!(tasks.5.join().unwrap(), 1024);
    assert_eq!(tasks.6.join().unwrap(), 41);
}

// Expressions in a signature (array lengths, const arguments, an
// attribute's value) are constant contexts, which cannot name the
// function's lifetimes: the references inside them are left as written.
struct Width<const N: usize>;

fn width<const N: usize>(_: Width<N>) -> usize {
    N
}

type Pair<const N: usize> = [u8; N];

/// No borrow outside the expressions, so the future is `'static`.
#[quorvel]
async fn lens(
    b: [u8; {
        let r: &u8 = &1;
        *r as usize
    }],
    c: [u8; {
        const fn inner(_z: &u8) -> usize {
            2
        }
        inner(&0)
    }],
    w: Width<
        {
            let r: &u8 = &3;
            *r as usize
        },
    >,
) -> usize {
    yield_now().await;
    b.len() + c.len() + width(w)
}

/// A reference next to them is named as before. rustc takes only a literal
/// as an attribute's value, so that parameter is configured away.
#[quorvel]
async fn count_in(
    #[cfg(any())]
    #[k = 0 as *const &u8]
    e: &u8,
    pairs: &[Pair<
        {
            let r: &u8 = &2;
            *r as usize
        },
    >],
    needle: u8,
) -> usize {
    match pairs.split_first() {
        Some((pair, rest)) => {
            pair.iter().filter(|b| **b == needle).count() + count_in(rest, needle).await
        }
        None => 0,
    }
}

#[test]
fn expressions_in_signatures_are_left_as_written() {
    assert_eq!(block_on(lens([7], [8, 9], Width)), 6);
    assert_eq!(spawn(lens([0], [0, 0], Width)).join().unwrap(), 6);
    let pairs = [[1u8, 2], [2, 2], [3, 4]];
    assert_eq!(block_on(count_in(&pairs, 2)), 3);
}

struct Link {
    value: u32,
    next: Option<Rc<Link>>,
}

/// Holds an `Rc` across an `.await`, which a `Send` future could not.
#[quorvel(?Send)]
async fn chain_sum(link: Rc<Link>, seen: Rc<std::cell::Cell<u32>>) -> u32 {
    yield_now().await;
    seen.set(seen.get() + 1);
    match &link.next {
        Some(next) => link.value + chain_sum(Rc::clone(next), seen).await,
        None => link.value,
    }
}

#[test]
fn not_send_future_holds_rc_across_await() {
    let shared_tail = Rc::new(Link {
        value: 5,
        next: None,
    });
    let chain = Rc::new(Link {
        value: 1,
        next: Some(Rc::new(Link {
            value: 2,
            next: Some(Rc::clone(&shared_tail)),
        })),
    });
    let seen = Rc::new(std::cell::Cell::new(0));
    assert_eq!(block_on(chain_sum(chain, Rc::clone(&seen))), 8);
    assert_eq!(seen.get(), 3);
    // Every clone made on the way down was dropped with its future.
    assert_eq!(Rc::strong_count(&shared_tail), 1);
    assert_eq!(Rc::strong_count(&seen), 1);
}

#[quorvel(Sync)]
async fn count_nodes(tree: &Tree) -> usize {
    let mut count = 1;
    for child in &tree.children {
        count += count_nodes(child).await;
    }
    count
}

#[test]
fn sync_future_is_shared_by_reference_across_threads() {
    let tree = sample_tree();
    let future = count_nodes(&tree);
    assert_sync(&future);
    assert_send(&future);
    let future_ref = &future;
    std::thread::scope(|scope| {
        let seen = scope.spawn(move || {
            let shared: &(dyn Future<Output = usize> + Send + Sync) = &**future_ref;
            shared as *const _ as *const () as usize
        });
        assert_eq!(
            seen.join().unwrap(),
            &*future as *const _ as *const () as usize
        );
    });
    assert_eq!(block_on(future), 7);
}

#[deny(missing_docs, unused_variables)]
pub mod kept {
    //! Items whose attributes must survive the rewrite: if a doc comment
    //! or an inner `allow` were lost, the lints above would fail the build.

    use quorvel::quorvel;

    /// Documented, and the doc comment must be kept.
    #[quorvel]
    pub async fn documented(n: u32) -> u32 {
        #![allow(unused_variables)]
        let unused = n;
        if n == 0 {
            0
        } else {
            documented(n - 1).await + 2
        }
    }

    /// Only the definition that `cfg` keeps may exist, or `gated` would be
    /// defined twice.
    #[quorvel]
    #[cfg(not(test))]
    pub async fn gated() -> u32 {
        1
    }

    /// The one definition that `cfg` keeps.
    #[quorvel]
    #[cfg(test)]
    pub async fn gated() -> u32 {
        2
    }

    /// # Safety
    /// `len` must not exceed `bytes.len()`.
    #[quorvel]
    pub(crate) async unsafe fn sum_prefix(bytes: std::sync::Arc<[u8]>, len: usize) -> u32 {
        if len == 0 {
            return 0;
        }
        let last = unsafe { *bytes.get_unchecked(len - 1) } as u32;
        last + unsafe { sum_prefix(bytes, len - 1) }.await
    }

    /// An explicit ABI is kept.
    #[quorvel]
    pub async extern "Rust" fn halve(n: u32) -> u32 {
        if n < 2 {
            n
        } else {
            halve(n / 2).await
        }
    }
}

// An `unsafe` block around a call of a safe fn would be unused.
#[deny(unused_unsafe)]
#[test]
fn attributes_visibility_and_qualifiers_are_kept() {
    assert_eq!(block_on(kept::documented(4)), 8);
    assert_eq!(block_on(kept::gated()), 2);
    let bytes: std::sync::Arc<[u8]> = vec![1u8, 2, 3, 250].into();
    assert_eq!(block_on(unsafe { kept::sum_prefix(bytes.clone(), 4) }), 256);
    assert_eq!(block_on(unsafe { kept::sum_prefix(bytes, 2) }), 3);
    assert_eq!(block_on(kept::halve(40)), 1);
}

#[test]
fn closures_and_items_inside_the_body_keep_their_own_lifetimes() {
    #[quorvel]
    async fn longest_word(words: &[&str], best: usize) -> usize {
        // Elided lifetimes here belong to the closure and the inner fn, not
        // to the rewritten signature.
        let len = |w: &&str| w.chars().count();
        fn first<'x>(w: &'x [&'x str]) -> Option<&'x &'x str> {
            w.first()
        }
        match first(words) {
            Some(word) => longest_word(&words[1..], best.max(len(word))).await,
            None => best,
        }
    }
    assert_eq!(block_on(longest_word(&["a", "abcd", "ab"], 0)), 4);
}

// Functions that `macro_rules!` made: the attribute gets the item
// (`$f:item`) or the body (`$b:block`, inside an invisible group). A body's
// inner attributes and `//!` docs must stay at the head of the new body:
// lost, the lints below fail the build; moved into the async block, they
// would be refused there. (rustc takes no inner attributes in a `$b:block`.)
#[deny(missing_docs, unused_variables)]
pub mod fragments {
    //! Functions from `macro_rules!` fragments.

    use quorvel::quorvel;

    macro_rules! recursive {
        ($f:item) => {
            #[quorvel]
            $f
        };
    }

    macro_rules! with_body {
        ($(#[$attr:meta])* $name:ident($n:ident) $body:block) => {
            $(#[$attr])*
            #[quorvel]
            pub async fn $name($n: u32) -> u32 $body
        };
    }

    recursive! {
        pub async fn item_steps(n: u32) -> u32 {
            //! Steps down from `n`, from an item fragment.
            #![allow(unused_variables)]
            let unused = n;
            if n == 0 { 0 } else { 1 + item_steps(n - 1).await }
        }
    }

    recursive! {
        /// Steps down from `n`, from an item fragment with a plain body.
        pub async fn item_plain(n: u32) -> u32 {
            if n == 0 { 0 } else { 2 + item_plain(n - 1).await }
        }
    }

    with_body! {
        /// Steps down from `n`, from a block fragment.
        block_steps(n) {
            let step = 3;
            if n == 0 { 0 } else { step + block_steps(n - 1).await }
        }
    }
}

#[test]
fn items_and_bodies_from_macro_fragments_expand() {
    assert_eq!(block_on(fragments::item_steps(3)), 3);
    assert_eq!(block_on(fragments::item_plain(3)), 6);
    assert_eq!(block_on(fragments::block_steps(3)), 9);
}
