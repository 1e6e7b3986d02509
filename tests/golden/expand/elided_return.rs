#[quorvel]
async fn f(x: &str) -> &str {
    x
}
