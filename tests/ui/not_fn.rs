use quorvel::quorvel;

#[quorvel]
struct S;

#[quorvel]
pub struct T(u8);

#[quorvel]
mod m {}

// `const` is taken as the fn qualifier, so `fn` is due at the name.
#[quorvel]
const C: u8 = 0;

// Qualifiers out of order.
#[quorvel]
unsafe async fn f() {}
