// A body that does not parse: rustc says so, once, and the macro says
// nothing, since it does not read the body; the signature still expands,
// so a caller of the function gets no error of its own.
use quorvel::quorvel;

#[quorvel]
pub async fn half(n: u32) -> u32 {
    let y = ;
    n / 2
}

pub async fn caller() -> u32 {
    half(4).await
}
