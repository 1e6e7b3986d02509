#[quorvel]
async fn f(self: &Self) {}
