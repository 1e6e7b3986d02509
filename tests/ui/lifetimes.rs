// Forms the rewrite cannot bound by `'quorvel`, or makes less general; the
// ways around them are in lifetimes_fixed.rs.
use quorvel::quorvel;

// The elided lifetime inside `fn(&u8)` or `Fn(&u8)` gets a name, so the
// callback takes one caller-chosen lifetime instead of any: a borrow of a
// local is too short.
#[quorvel]
pub async fn call_fn(f: fn(&u8) -> u8) -> u8 {
    let local = 3;
    f(&local)
}

#[quorvel]
pub async fn call_boxed(f: Box<dyn Fn(&u8) -> u8 + Send>) -> u8 {
    let local = 3;
    f(&local)
}

pub struct Counter(u32);

impl Counter {
    // A typed receiver's elided lifetime is not named either; `&self` is.
    #[quorvel]
    pub async fn get(self: &Self) -> u32 {
        self.0
    }
}
