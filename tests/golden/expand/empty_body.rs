#[quorvel]
async fn f() {}
