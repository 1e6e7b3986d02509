#[quorvel]
async fn f(x: impl Clone) {}
