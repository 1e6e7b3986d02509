#[quorvel]
async fn f(g: impl Fn() -> dyn A) {}
