#[quorvel]
async fn f() -> impl Iterator<Item = u8> {
    core::iter::empty()
}
