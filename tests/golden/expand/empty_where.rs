#[quorvel]
async fn f() where {}
