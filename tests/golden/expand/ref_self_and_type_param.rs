// golden: tokens
#[quorvel]
async fn f<T>(&self, x: &T) {
    self.g(x).await
}
