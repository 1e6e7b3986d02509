#[quorvel]
async fn f(x: &'static str) {}
