#[quorvel]
async fn f<const N: usize>() -> [u8; N] {
    [0; N]
}
