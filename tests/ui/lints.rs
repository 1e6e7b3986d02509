// Lints on the rewritten function, with warnings denied; the clean forms are
// in lifetimes_fixed.rs.
#![deny(warnings)]
use quorvel::quorvel;
use std::borrow::Cow;

// The rewrite names an elided input lifetime, so an elided output lifetime
// now differs from it in syntax.
#[quorvel]
pub async fn first(s: &str) -> &str {
    &s[..1]
}

pub struct Name(String);

impl Name {
    #[quorvel]
    pub async fn get(&self) -> &str {
        self.0.as_str()
    }

    #[quorvel]
    pub async fn borrowed(&self) -> Cow<'_, str> {
        Cow::Borrowed(self.0.as_str())
    }
}

// Outer attributes are kept: an unused call of `marked` gets the message of
// its `#[must_use]` besides the one every unused boxed future gets.
#[must_use]
#[quorvel]
pub async fn marked() {}

#[quorvel]
pub async fn unmarked() {}

pub fn drop_both() {
    marked();
    unmarked();
}
