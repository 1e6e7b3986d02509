#[quorvel(Sync)]
async fn f(x: &u8) {}
