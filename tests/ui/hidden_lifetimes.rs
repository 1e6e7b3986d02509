// Lifetimes the macro cannot see are not bounded by `'quorvel`: one inside
// `Self`, and one a path leaves out. The ways around are in
// hidden_lifetimes_fixed.rs.
use quorvel::quorvel;
use std::slice::Iter;

pub struct Words<'a> {
    text: &'a str,
}

impl<'a> Words<'a> {
    // `Self` is `Words<'a>`.
    #[quorvel]
    pub async fn total_len(first: Self, second: Self) -> usize {
        first.text.len() + second.text.len()
    }
}

// `Iter<u8>` stands for `Iter<'_, u8>`.
#[quorvel]
pub async fn count(it: Iter<u8>) -> usize {
    it.len()
}
