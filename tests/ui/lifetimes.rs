// A form the rewrite cannot bound by `'quorvel`; the way around it is in
// lifetimes_fixed.rs.
use quorvel::quorvel;

pub struct Counter(u32);

impl Counter {
    // A typed receiver's elided lifetime is not named; `&self`'s is.
    #[quorvel]
    pub async fn get(self: &Self) -> u32 {
        self.0
    }
}
