#[quorvel]
async fn f(mut self, x: u8) -> u8 {
    x
}
