#[quorvel]
async fn f(&'_ self, x: &'_ u8, y: &'_ mut String) {}
