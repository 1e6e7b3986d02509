// The body's value is not coerced to the declared result type; the ways
// around are in coercion_fixed.rs.
use quorvel::quorvel;
use std::fmt::Debug;

#[quorvel]
pub async fn view<'a>(v: &'a Vec<u8>) -> &'a [u8] {
    v
}

#[quorvel]
pub async fn boxed() -> Box<dyn Debug + Send> {
    Box::new(1u8)
}
