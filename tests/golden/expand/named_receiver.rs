#[quorvel]
async fn f<'a>(&'a mut self) {}
