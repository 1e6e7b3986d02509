#[quorvel(?Send)]
async fn f(x: &u8) {}
