#[quorvel(?Send, Sync)]
async fn f() {}
