//@ run
// The ways around the forms in lifetimes.rs, lints.rs and no_body.rs, with
// other forms of iterator and callback arguments. Built as a program with
// `-D warnings` and run.
use quorvel::quorvel;
use std::borrow::Cow;
use std::future::Future;
use std::pin::Pin;
use std::slice::Iter;

#[path = "../common/mod.rs"]
mod common;
use common::block_on;

// An iterator as a type parameter, which is bounded ...
#[quorvel]
async fn count_from<'a, I: Iterator<Item = &'a u8> + Send>(mut it: I) -> usize {
    match it.next() {
        Some(_) => 1 + count_from(it).await,
        None => 0,
    }
}

// ... or the value by reference, whose lifetime is bounded and outlived by
// the one inside.
#[quorvel]
async fn count_rest(it: &mut Iter<'_, u8>) -> usize {
    match it.next() {
        Some(_) => 1 + count_rest(it).await,
        None => 0,
    }
}

// A callback as a named type parameter, which may borrow ...
#[quorvel]
async fn apply_times<F: Fn(u64) -> u64 + Send>(f: F, times: u32, x: u64) -> u64 {
    if times == 0 {
        x
    } else {
        let once = f(x);
        apply_times(f, times - 1, once).await
    }
}

// ... or as `impl Trait + 'static`, which may not.
#[quorvel]
async fn apply_static(f: impl Fn(u64) -> u64 + Send + 'static, x: u64) -> u64 {
    f(x)
}

// Callbacks: a written binder stays higher-ranked, as elided lifetimes do
// (callbacks.rs); so does a bound on a type parameter, which is left as it
// is.
#[quorvel]
async fn call_fn(f: for<'a> fn(&'a u8) -> u8) -> u8 {
    let local = 3;
    f(&local)
}

#[quorvel]
async fn call_boxed(f: Box<dyn for<'a> Fn(&'a u8) -> u8 + Send>) -> u8 {
    let local = 3;
    f(&local)
}

#[quorvel]
async fn call_generic<F: Fn(&u8) -> u8 + Send>(f: F) -> u8 {
    let local = 3;
    f(&local)
}

// A borrowed result: the lifetime named on both sides, so no elided one is
// left to differ from the names the rewrite gives.
#[quorvel]
async fn skip_spaces<'a>(s: &'a str) -> &'a str {
    match s.strip_prefix(' ') {
        Some(rest) => skip_spaces(rest).await,
        None => s,
    }
}

struct Name(String);

impl Name {
    // A receiver written `&self`, not `self: &Self`.
    #[quorvel]
    async fn len(&self) -> usize {
        self.0.len()
    }

    #[quorvel]
    async fn get<'a>(&'a self) -> &'a str {
        self.0.as_str()
    }

    #[quorvel]
    async fn upper<'a>(&'a self) -> Cow<'a, str> {
        if self.0.chars().all(char::is_uppercase) {
            Cow::Borrowed(self.0.as_str())
        } else {
            Cow::Owned(self.0.to_uppercase())
        }
    }
}

// A required trait method cannot take the attribute; its declaration spells
// out the boxed signature, with lifetimes of its own, and each
// implementation takes the attribute.
trait Depth {
    fn depth<'s, 'f>(&'s self) -> Pin<Box<dyn Future<Output = u32> + Send + 'f>>
    where
        's: 'f;
}

struct Nest(Option<Box<Nest>>);

impl Depth for Nest {
    #[quorvel]
    async fn depth(&self) -> u32 {
        match &self.0 {
            Some(inner) => 1 + inner.depth().await,
            None => 0,
        }
    }
}

fn double(x: &u8) -> u8 {
    x * 2
}

fn main() {
    let bytes = [1u8, 2, 3, 4];
    assert_eq!(block_on(count_from(bytes.iter())), 4);
    let mut it = bytes.iter();
    it.next();
    assert_eq!(block_on(count_rest(&mut it)), 3);
    assert_eq!(it.next(), None);

    let offset = 7;
    assert_eq!(block_on(apply_times(|x| x + offset, 3, 0)), 21);
    assert_eq!(block_on(apply_static(|x| x * 2, 21)), 42);

    assert_eq!(block_on(call_fn(double)), 6);
    assert_eq!(block_on(call_boxed(Box::new(|x| x + 1))), 4);
    assert_eq!(block_on(call_generic(|x: &u8| x * 5)), 15);

    let text = String::from("   word");
    assert_eq!(block_on(skip_spaces(&text)), "word");
    let name = Name(String::from("ada"));
    assert_eq!(block_on(name.len()), 3);
    assert_eq!(block_on(name.get()), "ada");
    assert!(matches!(block_on(name.upper()), Cow::Owned(s) if s == "ADA"));
    let shout = Name(String::from("ADA"));
    assert!(matches!(block_on(shout.upper()), Cow::Borrowed("ADA")));

    let nest: Box<dyn Depth> = Box::new(Nest(Some(Box::new(Nest(Some(Box::new(Nest(None))))))));
    assert_eq!(block_on(nest.depth()), 2);
}
