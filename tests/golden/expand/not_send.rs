#[quorvel(?Send)]
async fn f<T>(x: T) {}
