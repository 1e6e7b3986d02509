#[quorvel]
async fn f<T: Clone + Send, U>(x: T, y: U) {}
